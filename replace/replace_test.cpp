/*
 * Checks how a path splits into directory and name, and how put_new_version_in_place behaves when
 * files change or host calls fail around it. Written prepares the state that a replacement starts
 * from in a MemoryHost. The table test wraps that memory in a FaultyHost, lets the case interfere,
 * makes the call, and then compares both the reported result and what the names lead to.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "replace/paths.h"
#include "replace/replace_file.h"
#include "testing/faulty_host.h"
#include "testing/memory_host.h"

namespace velt {
namespace {

// The last "/" divides the path. "A.BAS" has none and gets ".", "/A.BAS" keeps "/" rather than an
// empty directory, and "d/" yields an empty name.
TEST(PathParts, APathIsItsDirectoryAndTheNameInIt) {
  const struct {
    const char* path;
    const char* directory;
    const char* name;
  } cases[] = {
      {"A.BAS", ".", "A.BAS"},         {"d/A.BAS", "d", "A.BAS"}, {"/A.BAS", "/", "A.BAS"},
      {"/d/e/A.BAS", "/d/e", "A.BAS"}, {"d/", "d", ""},           {"./A.BAS", ".", "A.BAS"},
  };
  for (const auto& c : cases) {
    const PathParts parts = parts_of_path(c.path);
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
  }
}

/// A file read, and its new version written beside it, closed: what the replacing starts from.
struct Written {
  MemoryHost memory;
  Handle directory = no_handle;
  std::string temporary;
  NewVersionAt version;

  Written() {
    memory.put_file("d/A.BAS", "old");
    EXPECT_EQ(memory.open_directory("d", directory), ok);
    version.directory = directory;
    version.target = "A.BAS";
    // The old file's identity is taken before any case interferes, so a later put_file on the same
    // name shows up as a different file.
    EXPECT_EQ(memory.identify_at(directory, "A.BAS", Links::not_followed, version.read), ok);
    Handle handle = no_handle;
    EXPECT_EQ(memory.create_temporary_at(directory, "A.BAS", temporary, handle), ok);
    EXPECT_EQ(memory.write(handle, std::string_view("new")), ok);
    EXPECT_EQ(memory.close(handle), ok);
    // This is a view into the object's own `temporary`, so a Written must stay where it was built,
    // and `temporary` must not change afterwards.
    version.name = temporary;
    EXPECT_EQ(memory.identify_at(directory, temporary, Links::not_followed, version.written), ok);
  }
  // Tells only that some entry has the temporary name, not that it is the new version: it also
  // holds where "other" has taken that name.
  bool kept() const { return memory.has("d/" + temporary); }
};

TEST(PutNewVersionInPlace, TakesTheNameOnlyWhileItLeadsToTheFileRead) {
  using Outcome = PlacingResult::Outcome;
  const struct {
    const char* what;
    std::function<void(Written&, FaultyHost&)> meanwhile;
    Outcome outcome;
    int error;
    const char* left;  ///< what the file's name leads to afterwards
    bool new_version_kept;
  } cases[] = {
      {"swapped", [](Written&, FaultyHost&) {}, Outcome::replaced, ok, "new", false},
      {"renamed where no swap is had",
       [](Written& at, FaultyHost&) { at.memory.refuse_exchange(true); }, Outcome::replaced, ok,
       "new", false},
      {"saved before", [](Written& at, FaultyHost&) { at.memory.put_file("d/A.BAS", "saved"); },
       Outcome::changed_meanwhile, ok, "saved", true},
      {"saved in the last moment, swapped back",
       [](Written& at, FaultyHost& host) {
         // The hook runs just before the first swap, after the case's setup is over. The swap then
         // brings "late" out under the temporary name, where it does not match version.read, and
         // swapping back restores it.
         host.before(HostOp::exchange_at, 1, [&] { at.memory.put_file("d/A.BAS", "late"); });
       },
       Outcome::changed_meanwhile, ok, "late", true},
      {"new version's name taken",
       [](Written& at, FaultyHost&) { at.memory.put_file("d/" + at.temporary, "other"); },
       Outcome::new_version_taken, ok, "old", true},
      {"file not looked at",
       [](Written&, FaultyHost& host) { host.fail(HostOp::identify_at, 1, access_denied); },
       Outcome::failed, access_denied, "old", true},
      {"swap refused",
       [](Written&, FaultyHost& host) { host.fail(HostOp::exchange_at, 1, access_denied); },
       Outcome::failed, access_denied, "old", true},
  };
  for (const auto& c : cases) {
    // Built anew for each case, since a case may alter the files or arm a failure that must not
    // reach the next one.
    Written at;
    FaultyHost host(at.memory);
    c.meanwhile(at, host);
    const PlacingResult result = put_new_version_in_place(host, at.version);
    EXPECT_EQ(result.outcome, c.outcome) << c.what;
    EXPECT_EQ(result.error, c.error) << c.what;
    EXPECT_EQ(at.memory.contents("d/A.BAS"), c.left) << c.what;
    EXPECT_EQ(at.kept(), c.new_version_kept) << c.what;
    EXPECT_FALSE(result.old_file_left) << c.what;
    // The flag has a meaning for this outcome only; for the others, kept() above looks at the
    // directory itself.
    if (c.outcome == Outcome::changed_meanwhile) {
      EXPECT_EQ(result.new_version_kept, c.new_version_kept) << c.what;
    }
  }
}

}  // namespace
}  // namespace velt
