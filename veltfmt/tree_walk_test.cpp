/*
 * Checks which items TreeWalk gives and in what order, on trees in memory, with injected listing
 * errors and, except on Windows, on a real temporary directory. `walked` drains a walk into
 * strings and, for each program, also checks that its open directory and its path lead to the same
 * file.
 */
#include "veltfmt/tree_walk.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/posix_host.h"
#endif

#include "replace/paths.h"
#include "testing/faulty_host.h"
#include "testing/memory_host.h"

namespace velt {
namespace {

/// Everything the walk gives, a line each: the path, and the error or the link passed over.
std::vector<std::string> walked(Host& host, const std::string& root) {
  TreeWalk walk(host, root);
  std::vector<std::string> items;
  WalkItem item;
  while (walk.next(item)) {
    switch (item.kind) {
      case WalkItem::Kind::program: {
        // The file is reached by its open directory and its name there.
        FileIdentity by_directory;
        FileIdentity by_path;
        // Identified twice, through the directory handle and through the full path: a handle
        // paired with the wrong level would find another file or none.
        EXPECT_EQ(host.identify_at(item.file.directory->handle(), item.file.name,
                                   Links::not_followed, by_directory),
                  ok);
        EXPECT_EQ(identify_path(host, item.file.path, Links::not_followed, by_path), ok);
        EXPECT_TRUE(by_directory.same_file(by_path)) << item.file.path;
        items.push_back(item.file.path);
        break;
      }
      case WalkItem::Kind::unlisted:
        // The error is written as its number, which is why the tests below expect "error 5".
        items.push_back(item.file.path + " error " + std::to_string(item.error));
        break;
      case WalkItem::Kind::link_passed: items.push_back(item.file.path + " link"); break;
    }
  }
  return items;
}

TEST(ProgramNames, AreBasBiAndBmInAnyLetterCase) {
  // "a.b.bas" shows that only the end of the name counts, however many dots come before it.
  for (const char* name :
       {"a.bas", "A.BAS", "x.Bas", "lib.bi", "LIB.BI", "m.bm", "M.bM", "a.b.bas"}) {
    EXPECT_TRUE(is_program_name(name)) << name;
  }
  // ".bas" has nothing before its extension, "abas" has no dot, and "a.bas~" goes on after it.
  for (const char* name : {"a.ba", "a.basx", "abas", "a.b", "a.txt", ".bas", "bas", "a.bas~"}) {
    EXPECT_FALSE(is_program_name(name)) << name;
  }
}

TEST(TreeWalk, TakesEachDirectoryInNameOrderFilesAndDirectoriesTogether) {
  MemoryHost host;
  // Left out by name are "notes.txt" and "README"; left out as hidden are ".hidden.bas" and all
  // that lies under ".git" and ".d", at the top and deeper down alike.
  for (const char* name :
       {"t/b.bas", "t/a/z.bi", "t/a/y.BAS", "t/B.BM", "t/c/d/e.bas", "t/c.bas", "t/a.bas",
        "t/notes.txt", "t/.hidden.bas", "t/.git/x.bas", "t/c/.d/f.bas", "t/e/README"}) {
    host.put_file(name, "PRINT\n");
  }
  host.put_directory("t/empty");
  // Byte order: upper case before lower case, "a" before "a.bas", "c" before "c.bas".
  EXPECT_EQ(walked(host, "t"),
            (std::vector<std::string>{"t/B.BM", "t/a/y.BAS", "t/a/z.bi", "t/a.bas", "t/b.bas",
                                      "t/c/d/e.bas", "t/c.bas"}));
  // A slash at the end of the root is not doubled when names are joined to it, so both spellings
  // give equal paths.
  EXPECT_EQ(walked(host, "t/"), walked(host, "t"));
}

TEST(TreeWalk, ADirectoryThatCannotBeListedIsReportedAndTheWalkGoesOn) {
  MemoryHost memory;
  for (const char* name : {"t/a/x.bas", "t/b/y.bas", "t/c.bas"}) memory.put_file(name, "");
  FaultyHost host(memory);
  host.fail(HostOp::list_entries, 2, access_denied);  // the first is "t" itself
  // Only "t/a" is lost: its siblings, a directory and a file, still follow.
  EXPECT_EQ(walked(host, "t"), (std::vector<std::string>{"t/a error 5", "t/b/y.bas", "t/c.bas"}));
  // A FaultyHost of its own, so that listing 1 is again that of the root.
  FaultyHost refused_root(memory);
  refused_root.fail(HostOp::list_entries, 1, access_denied);
  // A root that cannot be listed is a single item, after which the walk is done.
  EXPECT_EQ(walked(refused_root, "t"), (std::vector<std::string>{"t error 5"}));
}

#ifndef _WIN32
TEST(TreeWalk, OnAPosixHostLinksAndOtherEntriesArePassedOverLinksToFilesNamed) {
  // `mkdtemp` writes the name it chose over the X's in place, so it needs a string that can be
  // written to, and `root` is taken from it only afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "veltfmt-walk-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path root = pattern;
  // The stream is a temporary, so the file is written and closed by the end of the statement.
  const auto put = [&](const char* name) { std::ofstream(root / name) << "PRINT\n"; };
  std::filesystem::create_directories(root / "sub");
  put("sub/in.bas");
  put("real.bas");
  // Were this link followed, "in.bas" would turn up a second time under "linked_dir".
  std::filesystem::create_directory_symlink(root / "sub", root / "linked_dir");
  std::filesystem::create_symlink(root / "real.bas", root / "linked_file.bas");
  // This link and the pipe below have program names, so only their kind can keep them out.
  std::filesystem::create_symlink(root / "nowhere.bas", root / "dangling.bas");
  ASSERT_EQ(mkfifo((root / "pipe.bas").c_str(), 0600), 0);
  PosixHost host;
  const std::string top = root.string();
  EXPECT_EQ(walked(host, top), (std::vector<std::string>{top + "/linked_file.bas link",
                                                         top + "/real.bas", top + "/sub/in.bas"}));
  // Reached even when the comparison above fails, since EXPECT_EQ lets the test go on.
  std::filesystem::remove_all(root);
}
#endif

}  // namespace
}  // namespace velt
