/*
 * Runs a real PosixHost against files in a temporary directory made afresh for each test. The
 * tests set up and check files with the standard library or system calls and do the work in
 * between through the host, so a mistake in the host cannot hide behind its own reading. Handles
 * go through the order callers need: open or create, then read, write, lock or sync, then close.
 * Results are compared with DOS-style codes such as access_denied and sharing_violation.
 */
#include "host/posix_host.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace velt {
namespace {

class PosixHostFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so it needs a writable string, and directory_ is
    // taken from that string only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "velt-host-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::string path(const char* name) const { return (directory_ / name).string(); }

  std::filesystem::path directory_;
};

// The bytes repeat every 23 places: from 'a' they run 'a', 'n', 'd', as 0, 13 and 26 % 23 = 3 are
// added. A write of 1022 bytes is not a multiple of 23 (it leaves 10), so neighbouring pieces
// differ and a lost or swapped one shows in the comparison.
std::string pattern(std::size_t size, char first) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(first + i * 13 % 23);
  return bytes;
}

// Reads past the host, straight from the file system. A file that cannot be opened gives an empty
// string rather than a failure.
std::string contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST_F(PosixHostFiles, FilesWrittenOneAfterAnotherAreWholeAndReadBackAsWritten) {
  // Several megabytes each, in the text-file layer's small writes, through one host: every
  // file is complete when closed, synced first or not, whatever the writer threads of the
  // one before are doing.
  PosixHost host;
  const char* const names[] = {"A.LST", "B.LST", "C.LST"};
  for (std::size_t n = 0; n < 3; ++n) {
    // The sizes are 3,000,000, 3,077,777 and 3,155,554 bytes, none a multiple of 1022, so each
    // file ends in a short write: 430 bytes for the first. The different first letters keep one
    // file's data from passing for another's.
    const std::string bytes = pattern(3'000'000 + n * 77'777, static_cast<char>('a' + n));
    Handle handle = no_handle;
    ASSERT_EQ(host.create_fresh(path(names[n]), no_handle, handle), ok);
    for (std::size_t at = 0; at < bytes.size(); at += 1022) {
      const std::size_t count = std::min<std::size_t>(1022, bytes.size() - at);
      ASSERT_EQ(host.write(handle, std::span(bytes).subspan(at, count)), ok);
    }
    // C.LST is closed without a sync, so its check depends on close alone to deliver all that was
    // written.
    if (n != 2) {
      ASSERT_EQ(host.sync(handle), ok);
    }
    ASSERT_EQ(host.close(handle), ok);
    EXPECT_EQ(contents(path(names[n])), bytes) << names[n];

    ASSERT_EQ(host.open_read(path(names[n]), handle), ok);
    std::string read_back;
    char piece[1024];
    // The loop ends at the end of the file or at an error; an error leaves read_back short, and
    // the comparison below catches it.
    std::size_t got = 0;
    while (host.read(handle, piece, got) == ok && got > 0) read_back.append(piece, got);
    EXPECT_EQ(host.close(handle), ok);
    EXPECT_EQ(read_back, bytes) << names[n];
  }
}

/// The DOS name of `name` in `directory`, an absolute host path.
std::string dos_name_in(const std::filesystem::path& directory, const char* name) {
  std::string dos = (directory / name).string();
  // Only the separators change: /tmp/x/DEMO.BAS becomes \tmp\x\DEMO.BAS, with no drive letter and
  // the case left as given.
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return dos;
}

TEST_F(PosixHostFiles, LookupsSeeTheDirectoryAsTheHostItselfLastChangedIt) {
  // A directory is listed once for the lookups of a run; the host's own creating, renaming and
  // deleting are seen by the lookups after them.
  std::ofstream(path("demo.bas")) << "PRINT\r\n";
  PosixHost host;
  // The name is asked for in capitals, and the path comes back in the spelling the file has on
  // disk.
  EXPECT_EQ(host.find_name(dos_name_in(directory_, "DEMO.BAS")).path, path("demo.bas"));
  // This miss matters for what follows: the directory has now been looked up without demo.lst, so
  // a stale listing would make the lookup after create_fresh fail.
  EXPECT_FALSE(host.find_name(dos_name_in(directory_, "DEMO.LST")).found);

  Handle handle = no_handle;
  ASSERT_EQ(host.create_fresh(path("demo.lst"), no_handle, handle), ok);
  ASSERT_EQ(host.close(handle), ok);
  const HostName created = host.find_name(dos_name_in(directory_, "DEMO.LST"));
  EXPECT_TRUE(created.found);
  EXPECT_EQ(created.path, path("demo.lst"));

  ASSERT_EQ(host.rename(path("demo.lst"), path("other.lst")), ok);
  EXPECT_FALSE(host.find_name(dos_name_in(directory_, "DEMO.LST")).found);
  EXPECT_TRUE(host.find_name(dos_name_in(directory_, "OTHER.LST")).found);

  ASSERT_EQ(host.remove(path("other.lst")), ok);
  EXPECT_FALSE(host.find_name(dos_name_in(directory_, "OTHER.LST")).found);
}

TEST_F(PosixHostFiles, OpensOnlyRegularFilesAndHoldsThemForOneRun) {
  // A FIFO opens without waiting for a writer, and is refused like a directory.
  ASSERT_EQ(mkfifo(path("fifo.bas").c_str(), 0644), 0);
  std::filesystem::create_directory(path("dir.bas"));
  PosixHost host;
  Handle handle = no_handle;
  EXPECT_EQ(host.open_read(path("fifo.bas"), handle), access_denied);
  EXPECT_EQ(host.open_read(path("dir.bas"), handle), access_denied);
  EXPECT_EQ(host.open_read(path("none.bas"), handle), file_not_found);

  std::ofstream(path("demo.bas")) << "PRINT\r\n";
  Handle first = no_handle;
  Handle second = no_handle;
  ASSERT_EQ(host.open_read(path("demo.bas"), first), ok);
  ASSERT_EQ(host.lock(first), ok);
  // A lock does not stop a second open; only the second lock is refused. Both handles belong to
  // one process, so the lock has to conflict between separate opens, which a classic per-process
  // fcntl lock would not do.
  ASSERT_EQ(host.open_read(path("demo.bas"), second), ok);
  EXPECT_EQ(host.lock(second), sharing_violation);
  EXPECT_EQ(host.close(first), ok);
  EXPECT_EQ(host.lock(second), ok);  // the lock ends with the close
  EXPECT_EQ(host.close(second), ok);
}

TEST_F(PosixHostFiles, IdentityTellsAFileAndItsChanges) {
  std::ofstream(path("demo.bas")) << "PRINT\r\n";
  PosixHost host;
  Handle handle = no_handle;
  ASSERT_EQ(host.open_read(path("demo.bas"), handle), ok);
  FileIdentity opened;
  FileIdentity by_name;
  ASSERT_EQ(host.identify(handle, opened), ok);
  ASSERT_EQ(host.identify(path("demo.bas"), by_name), ok);
  EXPECT_EQ(by_name, opened);
  // Appending grows the same file from 7 to 12 bytes: same_file still holds, while full equality
  // must not.
  std::ofstream(path("demo.bas"), std::ios::app) << "END\r\n";
  ASSERT_EQ(host.identify(path("demo.bas"), by_name), ok);
  EXPECT_TRUE(by_name.same_file(opened));
  EXPECT_NE(by_name, opened);
  // The new file has the same text as the first one had, so content cannot tell them apart. The
  // handle still open on the old file keeps its inode in use, so the new file cannot have been
  // given the same number.
  std::ofstream(path("new.bas")) << "PRINT\r\n";
  ASSERT_EQ(host.rename(path("new.bas"), path("demo.bas")), ok);  // replaces the old file
  ASSERT_EQ(host.identify(path("demo.bas"), by_name), ok);
  EXPECT_FALSE(by_name.same_file(opened));
  EXPECT_EQ(host.close(handle), ok);
}

TEST_F(PosixHostFiles, ARegularFileThatMayNotBeWrittenIsNeitherReplacedNorRemovedForAWorkFile) {
  std::ofstream(path("demo.lst")) << "keep\r\n";
  // The directory stays writable, so the system itself would allow a rename over this file or its
  // removal; the refusal has to come from the file's own permissions.
  std::filesystem::permissions(path("demo.lst"), std::filesystem::perms::owner_read);
  PosixHost host;
  Handle handle = no_handle;
  EXPECT_EQ(host.may_replace(path("demo.lst")), access_denied);
  EXPECT_EQ(host.create_fresh(path("demo.lst"), no_handle, handle), access_denied);
  EXPECT_EQ(contents(path("demo.lst")), "keep\r\n");
}

TEST_F(PosixHostFiles, TemporariesBesideAFileAreNewUnguessableAndTakeItsPermissionBits) {
  std::ofstream(path("a.bas")) << "PRINT\n";
  // Setgid plus 0640. It is set by chmod because the umask would affect a mode given at creation.
  ASSERT_EQ(chmod(path("a.bas").c_str(), 02640), 0);
  PosixHost host;
  Handle like = no_handle;
  ASSERT_EQ(host.open_read(path("a.bas"), like), ok);
  std::vector<std::string> made;
  for (int i = 0; i < 3; ++i) {
    std::string temporary;
    Handle handle = no_handle;
    ASSERT_EQ(host.create_temporary(path("a.bas"), like, temporary, handle), ok);
    ASSERT_EQ(host.write(handle, std::span<const char>("new\n", 4)), ok);
    ASSERT_EQ(host.close(handle), ok);
    EXPECT_TRUE(temporary.starts_with(path(".a.bas."))) << temporary;
    EXPECT_GE(temporary.size(), path(".a.bas.").size() + 12);
    struct stat status {};
    ASSERT_EQ(::stat(temporary.c_str(), &status), 0);
    // The mask keeps the setuid, setgid and sticky bits, so a copied setgid would show here as
    // 02640.
    EXPECT_EQ(status.st_mode & 07777, 0640u);  // no setgid
    EXPECT_EQ(contents(temporary), "new\n");
    made.push_back(temporary);
  }
  EXPECT_NE(made[0], made[1]);
  EXPECT_NE(made[1], made[2]);
  EXPECT_EQ(host.close(like), ok);
  EXPECT_EQ(contents(path("a.bas")), "PRINT\n");
  // Many files take one sync of their file system, a few one each: either way all are there.
  EXPECT_EQ(host.sync_files(made), ok);
  // Doubles the list to six by naming each file twice, so repeated paths must be accepted too.
  for (int i = 0; i < 3; ++i) made.push_back(made[static_cast<std::size_t>(i)]);
  EXPECT_EQ(host.sync_files(made), ok);
  // The data is synced before the rename and the directory after it, so that a crash cannot leave
  // the name on unwritten contents.
  EXPECT_EQ(host.rename_unsynced(made[0], path("a.bas")), ok);
  EXPECT_EQ(host.sync_directory(directory_.string()), ok);
  EXPECT_EQ(contents(path("a.bas")), "new\n");
  EXPECT_EQ(host.rename_unsynced(path("none"), path("a.bas")), file_not_found);
}

TEST_F(PosixHostFiles, KindsLinksAndHardLinksAsTheFileSystemHasThem) {
  std::filesystem::create_directory(path("dir"));
  std::ofstream(path("dir/a.bas")) << "PRINT\n";
  // A relative target is resolved from the link's own directory, not from the working directory.
  std::filesystem::create_symlink("dir/a.bas", path("link.bas"));
  std::filesystem::create_directory_symlink("dir", path("dirlink"));
  std::filesystem::create_hard_link(path("dir/a.bas"), path("hard.bas"));
  PosixHost host;
  EntryKind kind = EntryKind::other;
  EXPECT_EQ(host.kind_of(path("dir"), kind), ok);
  EXPECT_EQ(kind, EntryKind::directory);
  EXPECT_EQ(host.kind_of(path("dirlink"), kind), ok);  // a path's links are followed
  EXPECT_EQ(kind, EntryKind::directory);
  EXPECT_EQ(host.kind_of(path("link.bas"), kind), ok);
  EXPECT_EQ(kind, EntryKind::file);
  EXPECT_EQ(host.kind_of(path("none"), kind), file_not_found);

  std::vector<DirectoryEntry> entries;
  ASSERT_EQ(host.list_directory(directory_.string(), entries), ok);
  // Directory order is unspecified, so sorting gives the fixed order dir, dirlink, hard.bas,
  // link.bas. Four entries also means that "." and ".." are left out and dir is not descended
  // into.
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, "dir");
  EXPECT_EQ(entries[0].kind, EntryKind::directory);
  EXPECT_EQ(entries[1].kind, EntryKind::link_to_directory);  // an entry's are not
  EXPECT_EQ(entries[2].kind, EntryKind::file);
  EXPECT_EQ(entries[3].name, "link.bas");
  EXPECT_EQ(entries[3].kind, EntryKind::file);
  EXPECT_EQ(host.list_directory(path("none"), entries), file_not_found);

  std::string target;
  ASSERT_EQ(host.resolve_links(path("link.bas"), target), ok);
  // The expected path is made canonical because the temporary directory may itself be reached
  // through a link.
  EXPECT_EQ(target, std::filesystem::canonical(path("dir/a.bas")).string());
  ASSERT_EQ(host.resolve_links(path("hard.bas"), target), ok);
  // A hard link is an ordinary name with nothing to follow, so the path comes back unchanged.
  EXPECT_EQ(target, path("hard.bas"));
  FileIdentity identity;
  ASSERT_EQ(host.identify(path("hard.bas"), identity), ok);
  // The two names are dir/a.bas and hard.bas; symbolic links do not add to the count.
  EXPECT_EQ(identity.links, 2u);
}

}  // namespace
}  // namespace velt
