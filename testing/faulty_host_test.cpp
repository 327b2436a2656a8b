/*
 * Checks that FaultyHost stops a chosen call before it reaches the target, records it either way,
 * and otherwise passes calls on. The first test runs a table of operations against a MemoryHost,
 * once going through and once failing, and compares the memory host's state around the failure.
 * The other two put a RecordingHost behind it, to see what is passed on and whose words explain an
 * error.
 */
#include "testing/faulty_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/memory_host.h"
#include "testing/recording_host.h"

namespace velt {
namespace {

/// A memory host with a directory, a subdirectory, a file open for reading and one for
/// writing, open already: what the calls below work on.
struct Opened {
  MemoryHost memory;
  Handle directory = no_handle, subdirectory = no_handle, source = no_handle, copy = no_handle;

  // Opens the directory before the files, since both are reached through its handle. "b" is left
  // unopened, free for the calls that remove, rename or replace it.
  Opened() {
    // Three files are enough to imply both directories, so neither is put on its own.
    memory.put_file("d/a", "A");
    memory.put_file("d/b", "B");
    memory.put_file("d/sub/c", "C");
    memory.open_directory("d", directory);
    memory.open_directory("d/sub", subdirectory);
    memory.open_read_at(directory, "a", Links::not_followed, source);
    memory.create_at(directory, "n", copy);
  }

  /// Everything a call may change: the names, bytes and permissions, the durability steps and
  /// the handles open.
  std::string state() const {
    // The numbers of open handles are part of the text, so a refused call that still opened
    // something shows up even when no name changed.
    std::string text;
    for (const std::string& name : memory.names()) {
      text += name + "=" + memory.contents(name) + " " +
              std::to_string(memory.entry(name).permissions) + "\n";
    }
    for (const std::string& step : memory.durability_steps()) text += step + "\n";
    return text + std::to_string(memory.open_handles()) + " " +
           std::to_string(memory.open_directories());
  }
};

TEST(FaultyHost, EachCallByAnOpenDirectoryFailsWhereAskedUnforwardedAndIsRecordedByName) {
  Handle handle = no_handle;
  FileIdentity identity;
  std::vector<DirectoryEntry> entries;
  std::string name;
  // A row holds the operation, the record expected in calls, and the call itself. The lambdas
  // write into the locals above, whose values are not looked at: the returned code, the record and
  // the state are what count.
  const struct {
    HostOp op;
    const char* record;
    std::function<int(Host&, Opened&)> call;
  } cases[] = {
      {HostOp::open_directory, "open_directory",
       [&](Host& host, Opened&) { return host.open_directory("d", handle); }},
      {HostOp::open_subdirectory, "open_subdirectory",
       [&](Host& host, Opened& at) { return host.open_subdirectory(at.directory, "sub", handle); }},
      {HostOp::close_directory, "close_directory",
       [&](Host& host, Opened& at) { return host.close_directory(at.subdirectory); }},
      {HostOp::list_entries, "list_entries",
       [&](Host& host, Opened& at) { return host.list_entries(at.directory, entries); }},
      {HostOp::open_read_at, "open_read_at",
       [&](Host& host, Opened& at) {
         return host.open_read_at(at.directory, "b", Links::not_followed, handle);
       }},
      {HostOp::identify_at, "identify_at",
       [&](Host& host, Opened& at) {
         return host.identify_at(at.directory, "b", Links::followed, identity);
       }},
      {HostOp::may_replace_at, "may_replace_at",
       [&](Host& host, Opened& at) { return host.may_replace_at(at.directory, "b"); }},
      {HostOp::create_at, "create_at",
       [&](Host& host, Opened& at) { return host.create_at(at.directory, "e", handle); }},
      {HostOp::create_temporary_at, "create_temporary_at",
       [&](Host& host, Opened& at) {
         return host.create_temporary_at(at.directory, "b", name, handle);
       }},
      {HostOp::give_attributes, "give_attributes",
       [&](Host& host, Opened& at) { return host.give_attributes(at.source, at.copy, 0020); }},
      {HostOp::remove_at, "remove_at",
       [&](Host& host, Opened& at) { return host.remove_at(at.directory, "b"); }},
      {HostOp::rename_at, "rename_at",
       [&](Host& host, Opened& at) { return host.rename_at(at.directory, "b", "e"); }},
      {HostOp::exchange_at, "exchange_at",
       [&](Host& host, Opened& at) { return host.exchange_at(at.directory, "a", "b"); }},
      {HostOp::sync_directory_at, "sync_directory_at",
       [&](Host& host, Opened& at) { return host.sync_directory_at(at.directory); }},
      {HostOp::sync_files_at, "sync_files_at 2",
       [&](Host& host, Opened& at) {
         const FileAt files[] = {{at.directory, "a"}, {at.subdirectory, "c"}};
         return host.sync_files_at(files);
       }},
  };
  for (const auto& c : cases) {
    for (const bool failing : {false, true}) {
      // Built anew for each run, since a call that goes through changes the memory host, and a new
      // FaultyHost counts from zero, which makes the call number 1.
      Opened at;
      FaultyHost host(at.memory);
      if (failing) host.fail(c.op, 1, general_failure);
      const std::string before = at.state();
      EXPECT_EQ(c.call(host, at), failing ? general_failure : ok) << c.record;
      // Compared with the whole list: one call leaves one record, failed or not.
      EXPECT_EQ(host.calls(), std::vector<std::string>{c.record});
      if (!failing) continue;
      if (c.op == HostOp::close_directory) {
        // Opened opens two directories, and FaultyHost forwards this close even when it fails, so
        // one is left and the state does differ from before.
        EXPECT_EQ(at.memory.open_directories(), 1u);  // closed whatever the call says
      } else {
        EXPECT_EQ(at.state(), before) << c.record;
      }
    }
  }
}

TEST(FaultyHost, PassesEveryCallOnAsItIsWhereNoFailureIsAskedFor) {
  RecordingHost target;
  FaultyHost host(target);
  EXPECT_EQ(calls_not_passed_on(host, target), std::vector<std::string>{});
}

TEST(FaultyHost, HasNoSystemWordsForAFailureMadeHereAndTheTargetsForOneThatWentThrough) {
  RecordingHost target;
  FaultyHost host(target);
  host.fail(HostOp::remove_at, 1, access_denied);
  EXPECT_EQ(host.remove_at(no_handle, "a"), access_denied);
  EXPECT_EQ(host.failure_text(access_denied), "");
  // Call 2 no longer matches the plan, so it reaches the target and clears the mark of the
  // injected failure; the same error code now gets the target's words.
  EXPECT_EQ(host.remove_at(no_handle, "a"), RecordingHost::operation_result);
  EXPECT_EQ(host.failure_text(access_denied), recorded_result<std::string>());
}

}  // namespace
}  // namespace velt
