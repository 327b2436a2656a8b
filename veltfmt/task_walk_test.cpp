/*
 * Runs TaskWalk over trees held in memory and compares the whole sequence of tasks with an
 * expected list. `tasks_of` drains the walk into one string for each task, so a single comparison
 * covers order, wording and any task missing or extra. Listing errors come from a FaultyHost
 * wrapped round the memory host; ownership comes from owners set on links and their targets before
 * the user is chosen.
 */
#include "veltfmt/task_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/faulty_host.h"
#include "testing/memory_host.h"

namespace velt {
namespace {

/// Every task the walk gives, a line each: its kind and path, and the message of a failure or
/// a note; a file is checked to be reached by its directory as the name it was given.
std::vector<std::string> tasks_of(Host& host, std::vector<std::string> paths,
                                  std::vector<std::string> excludes = {}) {
  TaskWalk walk(host, std::move(paths), std::move(excludes));
  std::vector<std::string> tasks;
  // One Task serves every call: `next` assigns it whole before it returns true, so no message or
  // directory of an earlier task stays behind.
  Task task;
  while (walk.next(task)) {
    switch (task.kind) {
      case Task::Kind::file: {
        FileIdentity identity;
        // For a link such as "via.bas" to "t/a.bas", `file.path` stays "via.bas" while the
        // directory and `file.name` are those of the target. Looking the name up in the open
        // directory without following links fails if the two do not belong together.
        EXPECT_EQ(host.identify_at(task.file.directory->handle(), task.file.name,
                                   Links::not_followed, identity),
                  ok)
            << task.file.path;
        tasks.push_back("file " + task.file.path);
        break;
      }
      case Task::Kind::standard_input: tasks.emplace_back("standard input"); break;
      // The message already ends in a newline and begins with the shown name, so the expected
      // strings carry both.
      case Task::Kind::failure: tasks.push_back("failure " + task.message); break;
      case Task::Kind::note: tasks.push_back("note " + task.message); break;
    }
  }
  return tasks;
}

TEST(TaskWalk, GivesThePathsInOrderWithEachTreeWalkedWhereItComes) {
  MemoryHost host;
  // "t/notes.txt" and "two.txt" differ in how they are reached: names are tested for a program's
  // extension only inside a tree, so the first is dropped and the second, named itself, is given.
  for (const char* name : {"t/b.bas", "t/a/z.bi", "t/notes.txt", "one.bas", "two.txt"}) {
    host.put_file(name, "PRINT\n");
  }
  EXPECT_EQ(tasks_of(host, {"one.bas", "t", "-", "two.txt"}),
            (std::vector<std::string>{"file one.bas", "file t/a/z.bi", "file t/b.bas",
                                      "standard input", "file two.txt"}));
  // With no paths the first call returns false; standard input is not taken as a default.
  EXPECT_EQ(tasks_of(host, {}), std::vector<std::string>{});
}

TEST(TaskWalk, ANameThatLeadsToNoFileIsAFailureInItsOwnWords) {
  MemoryHost host;
  host.put_file("t/a.bas", "");
  // An empty directory yields no task, neither failure nor note, so four paths give three lines.
  host.put_directory("t/empty");
  host.put_link("via.bas", "t/a.bas");
  // The expected message lacks "cannot be followed", so the dangling link has to fail when its
  // kind is asked for, before its links are checked or resolved.
  host.put_link("dangling.bas", "nowhere.bas");
  EXPECT_EQ(
      tasks_of(host, {"missing.bas", "via.bas", "t/empty", "dangling.bas"}),
      (std::vector<std::string>{"failure missing.bas: no such file or directory\n", "file via.bas",
                                "failure dangling.bas: no such file or directory\n"}));
}

TEST(TaskWalk, ADirectoryThatCannotBeListedIsAFailureAndTheWalkGoesOn) {
  MemoryHost memory;
  for (const char* name : {"t/a/x.bas", "t/b/y.bas"}) memory.put_file(name, "");
  FaultyHost host(memory);
  host.fail(HostOp::list_entries, 2, access_denied);  // the first is "t" itself
  // "t" is still the open level when "t/a" fails, so the walk carries on with its next entry,
  // "t/b".
  EXPECT_EQ(tasks_of(host, {"t"}),
            (std::vector<std::string>{"failure t/a: cannot list the directory: permission denied\n",
                                      "file t/b/y.bas"}));
}

TEST(TaskWalk, ALinkNamedIsFollowedOnlyWhereItsOwnerIsTheUserOrTheOwnerOfItsFile) {
  MemoryHost host;
  host.put_file("victim/app.py", "");
  host.put_directory("victim/project");
  host.put_file("victim/project/a.bas", "");
  host.put_link("team/own.bas", "victim/app.py");
  host.put_link("team/planted.bas", "victim/app.py");
  host.put_link("team/by_owner.bas", "victim/app.py");
  host.put_link("team/middle.bas", "victim/app.py");
  // A link to a link: the owner of "team/middle.bas" counts as much as that of "team/chain.bas".
  host.put_link("team/chain.bas", "team/middle.bas");
  host.put_link("team/tree", "victim/project");
  for (const char* name : {"victim/app.py", "victim/project", "victim/project/a.bas"}) {
    host.set_owner(name, 5, 5);
  }
  host.set_owner("team/own.bas", 5, 5);
  host.set_owner("team/planted.bas", 6, 6);
  host.set_owner("team/by_owner.bas", 5, 5);
  host.set_owner("team/middle.bas", 6, 6);  // the link planted on the way
  host.set_owner("team/chain.bas", 5, 5);
  host.set_owner("team/tree", 6, 6);
  const std::string passed_over =
      ": a symbolic link owned by neither you nor the owner of what it leads to; passed over\n";
  // "victim/app.py" is no link, so it is given whoever the user is.
  const std::vector<std::string> paths = {"team/own.bas",   "team/planted.bas", "team/by_owner.bas",
                                          "team/chain.bas", "team/tree",        "victim/app.py"};
  host.set_user(5);  // the victim, who owns what they lead to
  // Owner 6 is neither user 5 nor the owner of the targets, so "planted.bas" and "tree" are
  // refused. "chain.bas" belongs to 5 but is refused for the link of 6 in its middle.
  EXPECT_EQ(tasks_of(host, paths),
            (std::vector<std::string>{"file team/own.bas", "note team/planted.bas" + passed_over,
                                      "file team/by_owner.bas", "note team/chain.bas" + passed_over,
                                      "note team/tree" + passed_over, "file victim/app.py"}));
  host.set_user(6);  // the team member: every link on the way is theirs or the victim's
  // The directory link is now walked, and its file is named by the path given, "team/tree/a.bas",
  // not by "victim/project".
  EXPECT_EQ(tasks_of(host, paths),
            (std::vector<std::string>{"file team/own.bas", "file team/planted.bas",
                                      "file team/by_owner.bas", "file team/chain.bas",
                                      "file team/tree/a.bas", "file victim/app.py"}));
  host.set_user(7);  // anyone else follows only links of the owners of what they lead to
  EXPECT_EQ(tasks_of(host, {"team/own.bas", "team/planted.bas"}),
            (std::vector<std::string>{"file team/own.bas", "note team/planted.bas" + passed_over}));
}

TEST(TaskWalk, ExcludedNamesArePassedOverUnmentionedTreesByTheirPathFromTheRoot) {
  MemoryHost host;
  for (const char* name : {"t/keep.bas", "t/old/x.bas", "t/skip.bas", "named.bas"}) {
    host.put_file(name, "");
  }
  // Each pattern removes one thing: "named.bas" the file named directly, "skip.bas" an entry of
  // the tree, and "old/" a directory, so that "x.bas" in it is never reached.
  EXPECT_EQ(tasks_of(host, {"named.bas", "t"}, {"skip.bas", "old/", "named.bas"}),
            std::vector<std::string>{"file t/keep.bas"});
  // Inside the tree the path matched is "keep.bas", without the root "t", so the pattern
  // "t/keep.bas" excludes nothing.
  EXPECT_EQ(tasks_of(host, {"t"}, {"t/keep.bas"}),
            (std::vector<std::string>{"file t/keep.bas", "file t/old/x.bas", "file t/skip.bas"}));
}

}  // namespace
}  // namespace velt
