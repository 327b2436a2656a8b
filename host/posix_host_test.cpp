/*
 * Runs `PosixHost` against the real system and compares its results with what direct C++ and POSIX
 * calls set up or read back. The file tests share a fixture with a scratch directory; most open it
 * as a handle, pass that with a bare name to the `_at` operations, and close it last. A handle
 * opened on the way is a real descriptor and is closed by the test itself. Two tests at the end
 * need no directory: one raises the open-file limit of the whole process, which stays raised
 * afterwards, the other checks the table from errno values to DOS numbers.
 */
#include "host/posix_host.h"
#include "host/posix_errors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "testing/scratch_directory.h"

namespace velt {
namespace {

class PosixHostFiles : public ScratchDirectory {};

TEST_F(PosixHostFiles, ListingsSeeTheDirectoryAsItIsNow) {
  // One open directory listed again and again: each listing reads it from its start, and sees
  // what the host itself created, renamed and removed before, and what another program did.
  std::ofstream(path("demo.bas")) << "PRINT\r\n";
  PosixHost host;
  const Handle directory = open_scratch(host);
  using Names = std::vector<std::string>;
  // Starts from an empty vector at each call, so no entry carries over, and sorts because a
  // directory gives its entries in no set order. The check inside is an EXPECT because a failed
  // ASSERT returns without a value, which a lambda returning names can't do.
  const auto listed = [&] {
    std::vector<DirectoryEntry> entries;
    EXPECT_EQ(host.list_entries(directory, entries), ok);
    Names names;
    for (const DirectoryEntry& entry : entries) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(listed(), Names{"demo.bas"});

  Handle handle = no_handle;
  ASSERT_EQ(host.create_at(directory, "demo.lst", handle), ok);
  ASSERT_EQ(host.close(handle), ok);
  EXPECT_EQ(listed(), (Names{"demo.bas", "demo.lst"}));

  ASSERT_EQ(host.rename_at(directory, "demo.lst", "other.lst"), ok);
  EXPECT_EQ(listed(), (Names{"demo.bas", "other.lst"}));

  ASSERT_EQ(host.remove_at(directory, "other.lst"), ok);
  EXPECT_EQ(listed(), Names{"demo.bas"});

  // The unnamed stream closes at the end of the statement, so the file is complete before the
  // listing. The host had no part in making it: a listing kept from the host's own changes would
  // miss it.
  std::ofstream(path("late.bas")) << "PRINT\r\n";
  EXPECT_EQ(listed(), (Names{"demo.bas", "late.bas"}));
  EXPECT_EQ(host.close_directory(directory), ok);
}

TEST_F(PosixHostFiles, OpensOnlyRegularFilesAndHoldsThemForOneRun) {
  // A FIFO opens without waiting for a writer, and is refused like a directory.
  ASSERT_EQ(mkfifo(path("fifo.bas").c_str(), 0644), 0);
  std::filesystem::create_directory(path("dir.bas"));
  PosixHost host;
  const Handle directory = open_scratch(host);
  Handle handle = no_handle;
  // Nothing ever opens the FIFO for writing, so an open that waited would hang the test here
  // instead of failing it.
  EXPECT_EQ(host.open_read_at(directory, "fifo.bas", Links::followed, handle), access_denied);
  EXPECT_EQ(host.open_read_at(directory, "dir.bas", Links::followed, handle), access_denied);
  EXPECT_EQ(host.open_read_at(directory, "none.bas", Links::followed, handle), file_not_found);

  std::ofstream(path("demo.bas")) << "PRINT\r\n";
  Handle first = no_handle;
  Handle second = no_handle;
  // Two separate opens of one file in one process. The lock has to conflict between handles; one
  // that belonged to the process, as POSIX record locks do, would let the second through.
  ASSERT_EQ(host.open_read_at(directory, "demo.bas", Links::not_followed, first), ok);
  ASSERT_EQ(host.lock(first), ok);
  ASSERT_EQ(host.open_read_at(directory, "demo.bas", Links::not_followed, second), ok);
  // A refused lock leaves the handle open and usable: the same handle is locked once the first is
  // closed.
  EXPECT_EQ(host.lock(second), sharing_violation);
  EXPECT_EQ(host.close(first), ok);
  EXPECT_EQ(host.lock(second), ok);  // the lock ends with the close
  EXPECT_EQ(host.close(second), ok);
  EXPECT_EQ(host.close_directory(directory), ok);
}

TEST_F(PosixHostFiles, AReadersLockHoldsNoRunOffAndTheLockedHandleReadsOnFromItsPlace) {
  std::ofstream(path("demo.bas")) << "PRINT 1\r\n";
  const int reader = ::open(path("demo.bas").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_NE(reader, -1);
  // An exclusive lock held through a descriptor that can only read, as a program without write
  // permission could hold it. The host's own lock further down must succeed in spite of it.
  ASSERT_EQ(flock(reader, LOCK_EX | LOCK_NB), 0);
  PosixHost host;
  const Handle directory = open_scratch(host);
  Handle handle = no_handle;
  ASSERT_EQ(host.open_read_at(directory, "demo.bas", Links::followed, handle), ok);
  // Takes "PRI", 3 of the file's 9 bytes, before the lock. If locking moved the handle's position,
  // the next read would not begin at "NT".
  std::array<char, 3> start{};
  std::size_t got = 0;
  ASSERT_EQ(host.read(handle, start, got), ok);
  EXPECT_EQ(host.lock(handle), ok);
  // Larger than the 6 bytes left, so `got` must report the short count and not the buffer's size.
  std::array<char, 16> rest{};
  ASSERT_EQ(host.read(handle, rest, got), ok);
  EXPECT_EQ(std::string_view(rest.data(), got), "NT 1\r\n");
  EXPECT_EQ(host.close(handle), ok);
  ::close(reader);
  EXPECT_EQ(host.close_directory(directory), ok);
}

TEST_F(PosixHostFiles, TheCurrentDirectoryIsTheWholePathOfTheFolderRelativeNamesStartFrom) {
  // Deeper than a first guess at its length.
  const std::filesystem::path deep =
      directory_ / std::string(120, 'a') / std::string(120, 'b') / std::string(120, 'c');
  // Three names of 120 characters with their separators add 363 bytes to the scratch path, while
  // each name stays below the usual limit of 255.
  std::filesystem::create_directories(deep);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(deep);
  PosixHost host;
  std::string folder;
  const int error = host.current_directory(folder);
  // The working directory belongs to the whole process, so it is put back before any check can
  // leave the test early; later tests would otherwise start in this folder.
  std::filesystem::current_path(before);
  ASSERT_EQ(error, ok);
  // The system reports the working directory without symbolic links, while the scratch path may
  // lead through one, so the expected side is resolved too.
  EXPECT_EQ(std::filesystem::path(folder), std::filesystem::canonical(deep));
}

TEST_F(PosixHostFiles, IdentityTellsAFileAndItsChanges) {
  std::ofstream(path("demo.bas")) << "PRINT\r\n";
  PosixHost host;
  const Handle directory = open_scratch(host);
  Handle handle = no_handle;
  ASSERT_EQ(host.open_read_at(directory, "demo.bas", Links::not_followed, handle), ok);
  FileIdentity opened;
  FileIdentity by_name;
  ASSERT_EQ(host.identify(handle, opened), ok);
  ASSERT_EQ(host.identify_at(directory, "demo.bas", Links::followed, by_name), ok);
  EXPECT_EQ(by_name, opened);
  // The append keeps the file and grows it from 7 to 12 bytes: `same_file` must still hold while
  // `==` must not, so equality covers more than which file it is.
  std::ofstream(path("demo.bas"), std::ios::app) << "END\r\n";
  ASSERT_EQ(host.identify_at(directory, "demo.bas", Links::followed, by_name), ok);
  EXPECT_TRUE(by_name.same_file(opened));
  EXPECT_NE(by_name, opened);
  // Made while the old file still exists, so the two can't share an inode number, and the rename
  // brings a different file under the old name.
  std::ofstream(path("new.bas")) << "PRINT\r\n";
  ASSERT_EQ(host.rename_at(directory, "new.bas", "demo.bas"), ok);  // replaces the old file
  ASSERT_EQ(host.identify_at(directory, "demo.bas", Links::followed, by_name), ok);
  EXPECT_FALSE(by_name.same_file(opened));
  EXPECT_EQ(host.close(handle), ok);
  EXPECT_EQ(host.close_directory(directory), ok);
}

TEST_F(PosixHostFiles, IdentitiesTellRegularFilesFromTheRest) {
  std::ofstream(path("a.bas")) << "PRINT\n";
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
  std::filesystem::create_directory(path("folder"));
  // A link to a device gives the test a character device without the rights needed to create one.
  std::filesystem::create_symlink("/dev/null", path("device"));
  std::filesystem::create_symlink(path("a.bas"), path("link"));
  PosixHost host;
  const Handle directory = open_scratch(host);
  // "link" stands here twice: followed, it answers for a.bas and is regular; not followed, it
  // answers for the link itself and is not.
  for (const auto& [name, links, regular] :
       std::vector<std::tuple<const char*, Links, bool>>{{"a.bas", Links::followed, true},
                                                         {"link", Links::followed, true},
                                                         {"link", Links::not_followed, false},
                                                         {"fifo", Links::followed, false},
                                                         {"folder", Links::followed, false},
                                                         {"device", Links::followed, false}}) {
    FileIdentity identity;
    // Being something other than a regular file is an answer, not an error.
    ASSERT_EQ(host.identify_at(directory, name, links, identity), ok) << name;
    EXPECT_EQ(identity.regular, regular) << name;
  }
  EXPECT_EQ(host.close_directory(directory), ok);
}

TEST_F(PosixHostFiles, ARegularFileThatMayNotBeWrittenIsNeitherReplacedNorRemovedForAWorkFile) {
  std::ofstream(path("demo.lst")) << "keep\r\n";
  // Leaves mode 0400. Renaming over or removing a file asks for write permission on its directory,
  // not on the file, so the refusals below depend on the file's own permission being considered.
  std::filesystem::permissions(path("demo.lst"), std::filesystem::perms::owner_read);
  PosixHost host;
  const Handle directory = open_scratch(host);
  Handle handle = no_handle;
  EXPECT_EQ(host.may_replace_at(directory, "demo.lst"), access_denied);
  EXPECT_EQ(host.create_at(directory, "demo.lst", handle), access_denied);
  // The refusal has to come before anything is truncated or removed.
  EXPECT_EQ(contents(path("demo.lst")), "keep\r\n");
  EXPECT_EQ(host.close_directory(directory), ok);
}

TEST_F(PosixHostFiles, TemporariesBesideAFileAreNewUnguessableAndTakeItsPermissionBitsWhenGiven) {
  std::ofstream(path("a.bas")) << "PRINT\n";
  // Setgid with 0640, set by `chmod` because the mode of a newly created file would be cut by the
  // umask.
  ASSERT_EQ(chmod(path("a.bas").c_str(), 02640), 0);
  PosixHost host;
  const Handle directory = open_scratch(host);
  Handle like = no_handle;
  ASSERT_EQ(host.open_read_at(directory, "a.bas", Links::not_followed, like), ok);
  const std::string prefix = ".a.bas.";
  std::vector<std::string> made;
  for (int i = 0; i < 3; ++i) {
    std::string temporary;
    Handle handle = no_handle;
    ASSERT_EQ(host.create_temporary_at(directory, "a.bas", temporary, handle), ok);
    EXPECT_TRUE(temporary.starts_with(prefix)) << temporary;
    EXPECT_GE(temporary.size(), prefix.size() + 12);
    struct stat status {};
    ASSERT_EQ(::stat(path(temporary).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);  // this user's alone until given more
    ASSERT_EQ(host.write(handle, std::span<const char>("new\n", 4)), ok);
    // Goes from handle to handle after the content is written. Of the source's 02640 only the 0640
    // part may arrive, in place of the 0600 the temporary began with.
    ASSERT_EQ(host.give_attributes(like, handle, 0), ok);
    ASSERT_EQ(host.close(handle), ok);
    ASSERT_EQ(::stat(path(temporary).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);  // no setgid
    EXPECT_EQ(contents(path(temporary)), "new\n");
    made.push_back(temporary);
  }
  EXPECT_NE(made[0], made[1]);
  EXPECT_NE(made[1], made[2]);
  EXPECT_EQ(host.close(like), ok);
  EXPECT_EQ(contents(path("a.bas")), "PRINT\n");
  // Many files take one sync of their file system, a few one each: either way all are there.
  std::vector<FileAt> files;
  for (const std::string& name : made) files.push_back({directory, name});
  EXPECT_EQ(host.sync_files_at(files), ok);
  // Lists the same three files again, making six, so a batch with repeated names must also
  // succeed. Pushing an element of the vector onto itself is allowed even when it reallocates.
  for (int i = 0; i < 3; ++i) files.push_back(files[static_cast<std::size_t>(i)]);
  EXPECT_EQ(host.sync_files_at(files), ok);
  // The order of a lasting replacement: content synced first, then the rename, then the directory.
  // Renaming before the sync could leave the name on unwritten data after a crash, and without the
  // last step the rename itself could be lost.
  EXPECT_EQ(host.rename_at(directory, made[0], "a.bas"), ok);
  EXPECT_EQ(host.sync_directory_at(directory), ok);
  EXPECT_EQ(contents(path("a.bas")), "new\n");
  EXPECT_EQ(host.rename_at(directory, "none", "a.bas"), file_not_found);
  EXPECT_EQ(host.close_directory(directory), ok);
}

TEST_F(PosixHostFiles, KindsLinksAndHardLinksAsTheFileSystemHasThem) {
  std::filesystem::create_directory(path("dir"));
  std::ofstream(path("dir/a.bas")) << "PRINT\n";
  // The target is relative to the folder holding the link, so it works from any working directory.
  std::filesystem::create_symlink("dir/a.bas", path("link.bas"));
  std::filesystem::create_directory_symlink("dir", path("dirlink"));
  std::filesystem::create_hard_link(path("dir/a.bas"), path("hard.bas"));
  std::ofstream(path(".hidden.bas")) << "PRINT\n";
  PosixHost host;
  EntryKind kind = EntryKind::other;
  EXPECT_EQ(host.kind_of(path("dir"), kind), ok);
  EXPECT_EQ(kind, EntryKind::directory);
  EXPECT_EQ(host.kind_of(path("dirlink"), kind), ok);  // a path's links are followed
  EXPECT_EQ(kind, EntryKind::directory);
  EXPECT_EQ(host.kind_of(path("link.bas"), kind), ok);
  EXPECT_EQ(kind, EntryKind::file);
  EXPECT_EQ(host.kind_of(path("none"), kind), file_not_found);

  const Handle directory = open_scratch(host);
  std::vector<DirectoryEntry> entries;
  ASSERT_EQ(host.list_entries(directory, entries), ok);
  using Kinds = std::vector<std::tuple<std::string, EntryKind, bool>>;
  Kinds listed;
  for (const DirectoryEntry& entry : entries)
    listed.emplace_back(entry.name, entry.kind, entry.hidden);
  // Names are unique, so they alone decide the order, and the dot sorts before the letters.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (Kinds{{".hidden.bas", EntryKind::file, true},
                           {"dir", EntryKind::directory, false},
                           {"dirlink", EntryKind::link_to_directory, false},  // an entry's are not
                           {"hard.bas", EntryKind::file, false},
                           {"link.bas", EntryKind::link_to_file, false}}));
  Handle handle = no_handle;
  // On Linux, an open that refuses links fails with ELOOP, which the error table at the end maps
  // to 3, the path error, rather than to access denied.
  EXPECT_EQ(host.open_read_at(directory, "link.bas", Links::not_followed, handle), path_not_found);
  Handle none = no_handle;
  EXPECT_EQ(host.open_directory(path("none"), none), file_not_found);

  std::string target;
  ASSERT_EQ(host.resolve_links(path("link.bas"), target), ok);
  EXPECT_EQ(target, std::filesystem::canonical(path("dir/a.bas")).string());
  ASSERT_EQ(host.resolve_links(path("hard.bas"), target), ok);
  // A hard link is a name in its own right with nothing to resolve, so the path comes back as
  // given.
  EXPECT_EQ(target, path("hard.bas"));
  FileIdentity identity;
  ASSERT_EQ(host.identify_at(directory, "hard.bas", Links::followed, identity), ok);
  // Counts dir/a.bas and hard.bas; the symbolic link adds nothing.
  EXPECT_EQ(identity.links, 2u);
  EXPECT_EQ(host.close_directory(directory), ok);
}

/// Puts `descriptor` in standard input's place while it lives, and the old one back after.
class StandardInputFrom {
 public:
  // The old input is duplicated before `dup2` closes it. `descriptor` itself stays open and
  // remains the caller's to close.
  explicit StandardInputFrom(int descriptor) : saved_(dup(STDIN_FILENO)) {
    dup2(descriptor, STDIN_FILENO);
  }
  ~StandardInputFrom() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }
  // A copy would restore from `saved_` a second time, after the first destructor had closed it.
  StandardInputFrom(const StandardInputFrom&) = delete;
  StandardInputFrom& operator=(const StandardInputFrom&) = delete;

 private:
  int saved_;
};

TEST_F(PosixHostFiles, StandardInputIsATerminalOnlyWhereOneIsThere) {
  PosixHost host;
  std::ofstream(path("typed.bas")) << "PRINT\n";
  // The null device is a character device like a terminal, so it shows that being one is not
  // enough.
  for (const std::string& name : {std::string("/dev/null"), path("typed.bas")}) {
    const int descriptor = open(name.c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0) << name;
    {
      // The inner scope puts the real standard input back before the descriptor is closed and the
      // next name is tried.
      const StandardInputFrom input(descriptor);
      EXPECT_FALSE(host.standard_input_is_terminal()) << name;
    }
    close(descriptor);
  }
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  // Its other side can be opened only after the grant and unlock that follow.
  const int controller = posix_openpt(O_RDWR | O_NOCTTY);
  if (controller < 0 || grantpt(controller) != 0 || unlockpt(controller) != 0) {
    GTEST_SKIP() << "no pseudo-terminal here";
  }
  const int terminal = open(ptsname(controller), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  {
    const StandardInputFrom input(terminal);
    EXPECT_TRUE(host.standard_input_is_terminal());
  }
  close(terminal);
  close(controller);
}

TEST_F(PosixHostFiles, LinksMayBeFollowedWhereTheUserOrTheFilesOwnerOwnsEach) {
  std::ofstream(path("file.bas")) << "PRINT\n";
  std::filesystem::create_directory(path("dir"));
  std::filesystem::create_symlink("file.bas", path("own.bas"));
  // Resolved from dir, so the chain runs dir/chain.bas, own.bas, file.bas, and each link on the
  // way is judged.
  std::filesystem::create_symlink("../own.bas", path("dir/chain.bas"));
  PosixHost host;
  bool may = false;
  for (const char* name : {"file.bas", "own.bas", "dir/chain.bas"}) {
    ASSERT_EQ(host.may_follow_links(path(name), may), ok) << name;
    EXPECT_TRUE(may) << name;
  }
  EXPECT_EQ(host.may_follow_links(path("none.bas"), may), file_not_found);
  if (geteuid() != 0) GTEST_SKIP() << "giving a link another owner takes root";
  // Another user's link on the way, to a file of this user's: the one planted is refused.
  constexpr uid_t other = 64'999;
  // `lchown` changes the link, not file.bas. The link now belongs neither to this user nor to the
  // file's owner, and dir/chain.bas is refused too, though its own first link is still this
  // user's.
  ASSERT_EQ(lchown(path("own.bas").c_str(), other, other), 0);
  for (const char* name : {"own.bas", "dir/chain.bas"}) {
    ASSERT_EQ(host.may_follow_links(path(name), may), ok) << name;
    EXPECT_FALSE(may) << name;
  }
  // Owned by the file's owner, whoever follows it.
  ASSERT_EQ(chown(path("file.bas").c_str(), other, other), 0);
  // Now each link passes by a different rule: dir/chain.bas belongs to the user, own.bas to the
  // owner of file.bas.
  ASSERT_EQ(host.may_follow_links(path("dir/chain.bas"), may), ok);
  EXPECT_TRUE(may);
}

TEST(PosixHostLimits, OpenFilesAllowedAreTheHardLimitAndWhatTheProcessMayNowOpen) {
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  const std::size_t allowed = PosixHost::allow_all_open_files();
  rlimit after{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
  EXPECT_EQ(after.rlim_cur, before.rlim_max);
  // An unlimited value is no count that the returned number could be compared with.
  if (after.rlim_cur != RLIM_INFINITY) {
    EXPECT_EQ(allowed, after.rlim_cur);
  }
  EXPECT_EQ(PosixHost::allow_all_open_files(), allowed);  // raised once, it stays so
}

TEST(PosixErrors, HostErrorsBecomeDosErrorNumbers) {
  // The direction is part of the key: EIO gives 29 when writing and 30 when reading. The other
  // errno values are checked in one direction only.
  const struct {
    int host_errno;
    Transfer transfer;
    int expected;
  } cases[] = {
      {ENOENT, Transfer::reading, 2},  {ENOTDIR, Transfer::reading, 3},
      {ELOOP, Transfer::reading, 3},   {ENAMETOOLONG, Transfer::reading, 3},
      {EMFILE, Transfer::reading, 4},  {ENFILE, Transfer::reading, 4},
      {EACCES, Transfer::writing, 5},  {EPERM, Transfer::writing, 5},
      {EISDIR, Transfer::writing, 5},  {EBUSY, Transfer::writing, 5},
      {ETXTBSY, Transfer::writing, 5}, {EBADF, Transfer::reading, 6},
      {EXDEV, Transfer::writing, 17},  {EROFS, Transfer::writing, 19},
      {EIO, Transfer::writing, 29},    {EIO, Transfer::reading, 30},
      {ENOSPC, Transfer::writing, 39}, {EDQUOT, Transfer::writing, 39},
      {EFBIG, Transfer::writing, 39},  {EINVAL, Transfer::writing, 31},
  };
  for (const auto& c : cases) {
    // Adds the errno to a failure message, since the rows share one check.
    SCOPED_TRACE(c.host_errno);
    EXPECT_EQ(dos_error_from_errno(c.host_errno, c.transfer), c.expected);
  }
}

}  // namespace
}  // namespace velt
