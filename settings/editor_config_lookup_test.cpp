/*
 * Checks look_up end to end by turning its result into text lines, values first and then problems,
 * and comparing them with what each test expects. Most tests build a folder tree in a MemoryHost,
 * some wrap it in a FaultyHost that makes an operation fail or changes a file in the middle of a
 * look-up, and the last group uses a scratch folder on disk. Tests of a single look-up go through
 * a helper that starts with nothing cached; those about caching keep one lookup across calls and
 * count the files parsed.
 */
#include "settings/editor_config_lookup.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/posix_host.h"
#include "settings/editor_config_summary.h"
#include "testing/faulty_host.h"
#include "testing/memory_host.h"

namespace velt {
namespace {

// Builds a new lookup for each call, so no parsed file carries over. `folders` is declared first
// because the lookup keeps a reference to it and must be destroyed before it.
std::vector<std::string> looked_up(Host& host, std::string_view path) {
  HostEditorConfigFolders folders(host);
  EditorConfigLookup lookup(folders);
  return summary(lookup.look_up(path));
}

// One tree and one look-up in it. A name in `files` that ends in "/" makes a folder and its text
// is ignored; `expected` has the values in order of name, as the map holds them, then the
// problems.
struct LookupCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;
  const char* path;
  std::vector<std::string> expected;
};

class LookupTest : public testing::TestWithParam<LookupCase> {};

TEST_P(LookupTest, GivesTheValuesAndProblems) {
  const LookupCase& c = GetParam();
  MemoryHost host;
  for (const auto& [name, text] : c.files) {
    if (name.ends_with('/')) {
      // The slash is only a mark, so it is cut off: "/p/.editorconfig/" puts a folder at
      // "/p/.editorconfig".
      host.put_directory(name.substr(0, name.size() - 1));
    } else {
      host.put_file(name, text);
    }
  }
  EXPECT_EQ(looked_up(host, c.path), c.expected) << c.what;
  // Refused files count here too: a folder or an oversized file found in place of a usable
  // .editorconfig must leave no handle open.
  EXPECT_EQ(host.open_handles(), 0u);
  EXPECT_EQ(host.open_directories(), 0u);
}

const std::string bas_four = "[*.bas]\nindent_size = 4\n";

INSTANTIATE_TEST_SUITE_P(
    Files, LookupTest,
    testing::Values(
        LookupCase{"no file", {{"/p/a.bas", ""}}, "/p/a.bas", {}},
        LookupCase{"a file above",
                   {{"/p/.editorconfig", bas_four}},
                   "/p/q/a.bas",
                   {"indent_size=4 @/p/.editorconfig:2"}},
        LookupCase{"a section for other files", {{"/p/.editorconfig", bas_four}}, "/p/a.bi", {}},
        LookupCase{"names in lower case, values as written",
                   {{"/p/.editorconfig", "[*]\nINDENT_STYLE = Tab\n"}},
                   "/p/a.bas",
                   {"indent_style=Tab @/p/.editorconfig:2"}},
        LookupCase{"later sections win",
                   {{"/p/.editorconfig",
                     "[*]\nindent_size = 2\ntab_width = 8\n[*.bas]\nindent_size = 4\n"
                     "[*.bi]\nindent_size = 3\n"}},
                   "/p/a.bas",
                   {"indent_size=4 @/p/.editorconfig:5", "tab_width=8 @/p/.editorconfig:3"}},
        LookupCase{"nearer files win",
                   {{"/p/.editorconfig", "[*]\nindent_size = 2\ntab_width = 8\n"},
                    {"/p/q/.editorconfig", "[*]\nindent_size = 4\n"}},
                   "/p/q/a.bas",
                   {"indent_size=4 @/p/q/.editorconfig:2", "tab_width=8 @/p/.editorconfig:3"}},
        LookupCase{"root stops the search",
                   {{"/p/.editorconfig", "[*]\ntab_width = 8\n"},
                    {"/p/q/.editorconfig", "root = true\n[*]\nindent_size = 4\n"}},
                   "/p/q/a.bas",
                   {"indent_size=4 @/p/q/.editorconfig:3"}},
        LookupCase{"a glob with a slash is anchored at its file's folder",
                   {{"/p/.editorconfig", "[q/*.bas]\nindent_size = 4\n[/top.bas]\nx = 1\n"}},
                   "/p/r/q/a.bas",
                   {}},
        LookupCase{"anchored, and matching",
                   {{"/p/.editorconfig", "[q/*.bas]\nindent_size = 4\n[/top.bas]\nx = 1\n"}},
                   "/p/q/a.bas",
                   {"indent_size=4 @/p/.editorconfig:2"}},
        LookupCase{"anchored at the top",
                   {{"/p/.editorconfig", "[/top.bas]\nx = 1\n"}},
                   "/p/top.bas",
                   {"x=1 @/p/.editorconfig:2"}},
        LookupCase{"globs of each kind",
                   {{"/p/.editorconfig",
                     "[*.{bas,bi}]\na = 1\n[f{1..3}.bas]\nb = 2\n[[ef]?.bas]\nc = 3\n"
                     "[**/x/*.bas]\nd = 4\n[\\[*]\ne = 5\n"}},
                   "/p/y/x/f2.bas",
                   {"a=1 @/p/.editorconfig:2", "b=2 @/p/.editorconfig:4", "c=3 @/p/.editorconfig:6",
                    "d=4 @/p/.editorconfig:8"}},
        LookupCase{"the path made plain first",
                   {{"/p/.editorconfig", "[q/a.bas]\nx = 1\n"}},
                   "/p/./r/../q//a.bas",
                   {"x=1 @/p/.editorconfig:2"}},
        LookupCase{"bad lines: told once, with the first line, the rest used",
                   {{"/p/.editorconfig", "[*]\nindent_size = 4\nnonsense\n[x\ntab_width = 3\n"}},
                   "/p/a.bas",
                   {"indent_size=4 @/p/.editorconfig:2", "tab_width=3 @/p/.editorconfig:5",
                    "/p/.editorconfig:3: not a section, a property or a comment; left out "
                    "(and 1 more line after it)"}},
        LookupCase{
            "1 MB is read",
            {{"/p/.editorconfig", bas_four + std::string(1024 * 1024 - bas_four.size(), '\n')}},
            "/p/a.bas",
            {"indent_size=4 @/p/.editorconfig:2"}},
        LookupCase{"over 1 MB is told and not used, that file alone",
                   {{"/p/.editorconfig", "[*]\ntab_width = 8\n"},
                    {"/p/q/.editorconfig", bas_four + std::string(1024 * 1024, '\n')}},
                   "/p/q/a.bas",
                   {"tab_width=8 @/p/.editorconfig:2",
                    "/p/q/.editorconfig:0: larger than 1 MB; not used"}},
        LookupCase{"a folder named .editorconfig",
                   {{"/p/.editorconfig/", ""}},
                   "/p/a.bas",
                   {"/p/.editorconfig:0: not a regular file; not used"}},
        LookupCase{"a relative path has no folders to look in",
                   {{".editorconfig", "[*]\nx = 1\n"}},
                   "a.bas",
                   {}}));

// Fails opening, identifying and reading in turn. The fault falls on the nearer file,
// /p/q/.editorconfig, and the one above it must still give its tab_width.
TEST(EditorConfigLookup, AFileThatCannotBeReadIsToldAndTheOthersUsed) {
  MemoryHost memory;
  memory.put_file("/p/.editorconfig", "[*]\ntab_width = 8\n");
  memory.put_file("/p/q/.editorconfig", bas_four);
  for (const auto& [op, failure_words] :
       std::vector<std::pair<HostOp, std::string>>{{HostOp::open_read_at, "permission denied"},
                                                   {HostOp::identify, "bad handle"},
                                                   {HostOp::read, "read error"}}) {
    const std::string words = failure_words;  // a lambda may not take a binding
    FaultyHost host(memory);
    host.fail(op, 1, access_denied);
    // The same error number is worded differently in each round, so the expected message shows
    // that the words come from this function and not from the host. A "?" in the message would
    // mean that some other error number got through.
    HostEditorConfigFolders folders(
        host, [&](int error) { return error == access_denied ? words : std::string("?"); });
    EditorConfigLookup lookup(folders);
    EXPECT_EQ(summary(lookup.look_up("/p/q/a.bas")),
              (std::vector<std::string>{
                  "tab_width=8 @/p/.editorconfig:2",
                  "/p/q/.editorconfig:0: cannot be read (" + words + "); not used"}))
        << host_op_name(op);
    // Asked of the memory host beneath the faulty one, while the lookup is still alive: a file
    // whose read fails has already been opened and has to be closed on that path as well, and
    // nothing may stay open between look-ups.
    EXPECT_EQ(memory.open_handles(), 0u);
    EXPECT_EQ(memory.open_directories(), 0u);
  }
}

TEST(EditorConfigLookup, AFileThatGrowsWhileReadIsReadWholeUpTo1MB) {
  for (const std::size_t added : {std::size_t{100}, largest_editor_config}) {
    MemoryHost memory;
    memory.put_file("/p/.editorconfig", "[*]\ntab_width = 8\n");
    FaultyHost host(memory);
    host.before(HostOp::read, 1, [&] {
      memory.append_to("/p/.editorconfig", std::string(added, '\n') + "indent_size = 4\n");
    });
    const std::vector<std::string> expected =
        added < largest_editor_config
            ? std::vector<std::string>{"indent_size=4 @/p/.editorconfig:103",
                                       "tab_width=8 @/p/.editorconfig:2"}
            : std::vector<std::string>{"/p/.editorconfig:0: larger than 1 MB; not used"};
    EXPECT_EQ(looked_up(host, "/p/a.bas"), expected) << added;
  }
}

// With the default freshness, a file's first contents hold for the life of the lookup, whatever
// happens to the file later.
TEST(EditorConfigLookup, EachFileIsParsedOncePerRun) {
  MemoryHost host;
  host.put_file("/p/.editorconfig", "[*]\ntab_width = 8\n");
  host.put_file("/p/q/.editorconfig", bas_four);
  HostEditorConfigFolders folders(host);
  EditorConfigLookup lookup(folders);
  // Each path lies under /p, whose `[*]` section sets tab_width, so none may come back empty.
  for (const char* path : {"/p/q/a.bas", "/p/q/b.bas", "/p/q/r/c.bas", "/p/d.bas"}) {
    EXPECT_FALSE(lookup.look_up(path).values.empty()) << path;
  }
  // Changed after it was parsed: the next look-up must still say 4, not 3, and the count stays at
  // 2. Folders without an .editorconfig, such as /p/q/r, add nothing to the count.
  host.put_file("/p/q/.editorconfig", "[*]\nindent_size = 3\n");
  EXPECT_EQ(lookup.look_up("/p/q/a.bas").values.at("indent_size").value, "4");
  EXPECT_EQ(lookup.files_parsed(), 2u);
}

TEST(EditorConfigLookup, TheServersReadsAFileAgainOnceItChanges) {
  MemoryHost host;
  host.put_file("/p/.editorconfig", "[*]\ntab_width = 8\n");
  host.put_file("/p/q/.editorconfig", bas_four);
  HostEditorConfigFolders folders(host);
  EditorConfigLookup lookup(folders, EditorConfigLookup::Freshness::while_unchanged);
  EXPECT_EQ(lookup.look_up("/p/q/a.bas").values.at("indent_size").value, "4");
  EXPECT_EQ(lookup.look_up("/p/q/b.bas").values.at("indent_size").value, "4");
  EXPECT_EQ(lookup.files_parsed(), 2u);  // unchanged: not read again
  // The new text is longer, 32 bytes against 24, so the size alone shows the change. Its `root =
  // true` must take effect as well: tab_width from /p is no longer in the result.
  host.put_file("/p/q/.editorconfig", "root = true\n[*]\nindent_size = 3\n");
  EXPECT_EQ(summary(lookup.look_up("/p/q/a.bas")),
            std::vector<std::string>{"indent_size=3 @/p/q/.editorconfig:3"});
  host.put_file("/p/r/.editorconfig", "[*]\nindent_size = 5\n");  // a new one is found
  EXPECT_EQ(lookup.look_up("/p/r/a.bas").values.at("indent_size").value, "5");
  // One parse each for /p and /p/r, and two for /p/q, before and after its change.
  EXPECT_EQ(lookup.files_parsed(), 4u);
}

// Only the folder at depth 500 gets a file, so the 500 below it are not in the host at all and
// must count as holding none. The expected name is cut from the full path: "/p" is 2 characters
// and each "/d" 2 more, so depth 500 ends at 1002.
TEST(EditorConfigLookup, AThousandNestedFolders) {
  MemoryHost host;
  std::string folder = "/p";
  host.put_file("/p/.editorconfig", "[*]\ntab_width = 8\nindent_size = 1\n");
  for (int depth = 1; depth <= 1000; ++depth) {
    folder += "/d";
    if (depth == 500) host.put_file(folder + "/.editorconfig", "[*]\nindent_size = 4\n");
  }
  HostEditorConfigFolders folders(host);
  EditorConfigLookup lookup(folders);
  EXPECT_EQ(summary(lookup.look_up(folder + "/a.bas")),
            (std::vector<std::string>{
                "indent_size=4 @" + folder.substr(0, 2 + 500 * 2) + "/.editorconfig:2",
                "tab_width=8 @/p/.editorconfig:2"}));
}

/// A scratch folder on the real file system, for what the memory host cannot have: FIFOs,
/// devices, and threads.
class EditorConfigOnDisk : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "velt-ec-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's, so `pattern` has to be a string that can be
    // changed, and holds the real path afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Makes the path whole and free of links. A relative one would give look_up no folders to look
    // in.
    directory_ = std::filesystem::canonical(pattern).string();
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  // Creates the folders on the way first, since opening a stream for writing does not. The stream
  // is a temporary, closed at the end of its statement, so the text is on file before a look-up
  // follows.
  void write(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(
        std::filesystem::path(directory_ + "/" + name).parent_path());
    std::ofstream(directory_ + "/" + name, std::ios::binary) << text;
  }

  std::vector<std::string> looked_up(std::string_view name) {
    // The `velt::` is needed: inside the class, the plain name finds this method and hides the
    // function above.
    return velt::looked_up(host_, directory_ + "/" + std::string(name));
  }

  std::string directory_;
  PosixHost host_;
};

// Nothing ever opens the FIFO for writing, so an ordinary open for reading would wait for good and
// the test would hang rather than fail.
TEST_F(EditorConfigOnDisk, AFifoIsToldAndNotWaitedOn) {
  // Written for its folder: mkfifo needs q to exist.
  write("q/a.bas", "");
  write(".editorconfig", "[*]\ntab_width = 8\n");
  ASSERT_EQ(mkfifo((directory_ + "/q/.editorconfig").c_str(), 0644), 0);
  EXPECT_EQ(
      looked_up("q/a.bas"),
      (std::vector<std::string>{"tab_width=8 @" + directory_ + "/.editorconfig:2",
                                directory_ + "/q/.editorconfig:0: not a regular file; not used"}));
}

// Reading /dev/null gives an empty text, which would pass for an .editorconfig that sets nothing.
// The expected problem shows that the kind of the link's target is checked before its contents are
// used.
TEST_F(EditorConfigOnDisk, ALinkToADeviceIsToldAndNotUsed) {
  write("a.bas", "");
  std::filesystem::create_symlink("/dev/null", directory_ + "/.editorconfig");
  EXPECT_EQ(looked_up("a.bas"), std::vector<std::string>{
                                    directory_ + "/.editorconfig:0: not a regular file; not used"});
}

// The value is told under the name of the link, not of `real`, which it points to.
TEST_F(EditorConfigOnDisk, ALinkToAFileIsFollowed) {
  write("real", bas_four);
  std::filesystem::create_symlink(directory_ + "/real", directory_ + "/.editorconfig");
  EXPECT_EQ(looked_up("a.bas"),
            std::vector<std::string>{"indent_size=4 @" + directory_ + "/.editorconfig:2"});
}

TEST_F(EditorConfigOnDisk, AFileThisUserMayNotReadIsTold) {
  // Mode 0 does not stop a superuser, for whom the file would be read and no problem told.
  if (geteuid() == 0) GTEST_SKIP() << "a superuser reads every file";
  write(".editorconfig", bas_four);
  ASSERT_EQ(chmod((directory_ + "/.editorconfig").c_str(), 0), 0);
  const std::vector<std::string> lines = looked_up("a.bas");
  ASSERT_EQ(lines.size(), 1u);
  // Compares the start only, as the words in the brackets are the host's own and differ between
  // systems.
  EXPECT_EQ(lines[0].rfind(directory_ + "/.editorconfig:0: cannot be read (", 0), 0u) << lines[0];
}

TEST_F(EditorConfigOnDisk, OverOneMegabyteIsToldAndNotUsed) {
  write(".editorconfig", bas_four + std::string(1024 * 1024, ' '));
  EXPECT_EQ(looked_up("a.bas"),
            std::vector<std::string>{directory_ + "/.editorconfig:0: larger than 1 MB; not used"});
}

TEST_F(EditorConfigOnDisk, AThousandNestedFolders) {
  std::string folder;
  // `folder` ends in "/", unlike in the test in memory, so names are joined to it without another.
  for (int depth = 1; depth <= 1000; ++depth) folder += "d/";
  write(folder + ".editorconfig", "[*]\nindent_size = 4\n");
  write(".editorconfig", "[*]\ntab_width = 8\n");
  EXPECT_EQ(
      looked_up(folder + "a.bas"),
      (std::vector<std::string>{"indent_size=4 @" + directory_ + "/" + folder + ".editorconfig:2",
                                "tab_width=8 @" + directory_ + "/.editorconfig:2"}));
}

// Eight threads make 400 look-ups in all, and two that both parsed the same file would push the
// count past 3. The folders c0 to c4 do not exist, so threads also meet new folders at the same
// time.
TEST_F(EditorConfigOnDisk, ThreadsShareOneLookupAndEachFileIsParsedOnce) {
  write(".editorconfig", "[*]\ntab_width = 8\n");
  write("a/.editorconfig", bas_four);
  write("a/b/.editorconfig", "[*.bas]\nindent_style = tab\n");
  HostEditorConfigFolders folders(host_);
  EditorConfigLookup lookup(folders);
  std::vector<std::thread> threads;
  // Sized before any thread starts and not resized after, so each thread can add to its own
  // element without a lock.
  std::vector<std::size_t> counts(8);
  for (std::size_t t = 0; t < counts.size(); ++t) {
    // `t` is copied because the loop goes on changing it; what is taken by reference outlives the
    // threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        counts[t] +=
            lookup.look_up(directory_ + "/a/b/c" + std::to_string(i % 5) + "/x.bas").values.size();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Three values each time, indent_size, indent_style and tab_width, for 50 look-ups: 150 per
  // thread.
  for (const std::size_t count : counts) EXPECT_EQ(count, 50u * 3);
  EXPECT_EQ(lookup.files_parsed(), 3u);
}

}  // namespace
}  // namespace velt
