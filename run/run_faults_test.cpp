// Every single host operation of a run made to fail in turn: the run stops with the right report,
// and the source file is never lost or damaged.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "common/fatal_stop.h"
#include "run/run.h"
#include "testing/faulty_host.h"
#include "testing/memory_host.h"

namespace velt {
namespace {

/// `count` source lines of exactly ten bytes and CR LF: 85 whole lines in the first 1024 bytes.
std::string source_of(int count) {
  const char* cycle[] = {"FOR I=1TO3", "  PRINT  I", "NEXT I    "};
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += std::string(cycle[i % 3]) + "\r\n";
  return bytes;
}

// 300 lines of 12 bytes make 3600 bytes, well past the first 1024, so that a second read and
// several writes take place and can be made to fail.
const std::string source = source_of(300);

// The expected text comes from run() itself on a host without faults, so these tests judge what a
// fault does to the files, not whether the indenting is right. The check is an EXPECT because a
// failing ASSERT returns without a value, which does not compile in a function returning a string.
std::string result_of(const std::string& bytes) {
  MemoryHost host;
  host.put_file("DEMO.BAS", bytes);
  EXPECT_EQ(run(ShortText(" DEMO"), host), 0);
  return host.contents("DEMO.BAS");
}

/// The sizes of the writes of a run that fails nowhere.
std::vector<std::size_t> clean_write_sizes() {
  MemoryHost memory;
  memory.put_file("DEMO.BAS", source);
  // With no fault set, the FaultyHost serves purely as a recorder of the calls passed on to the
  // memory host.
  FaultyHost host(memory);
  run(ShortText(" DEMO"), host);
  std::vector<std::size_t> sizes;
  for (const std::string& call : host.calls()) {
    // A write is logged as the word, a blank and its size, so skipping six characters turns "write
    // 1023" into 1023.
    if (call.starts_with("write ")) sizes.push_back(std::stoul(call.substr(6)));
  }
  return sizes;
}

// The console bytes of a fatal stop: report(5) is "\r\nRun stopped: Error #000005\r\n\r\n".
// Callers match it at the end of the console, since progress output may stand before it.
std::string report(int number) {
  return "\r\n" + std::string(fatal_report_line(number).view()) + "\r\n\r\n";
}

// Pins both ends of the call sequence. The order matters: were the sync to come after exchange_at,
// a crash could leave the name DEMO.BAS on text that had not reached the disk.
TEST(RunFaults, CleanRunSyncsAndChecksBeforeTheResultTakesTheSourcesPlace) {
  MemoryHost memory;
  memory.put_file("DEMO.BAS", source);
  FaultyHost host(memory);
  EXPECT_EQ(run(ShortText(" DEMO"), host), 0);
  const std::vector<std::string>& calls = host.calls();
  // The slices below take ten calls from the front and twelve from the back. On a shorter log
  // their iterators would leave the vector, so the test has to end here rather than go on.
  ASSERT_GE(calls.size(), 16u);
  // The name looked up in its directory's listing, then the source opened in that directory
  // and the work file made beside it.
  const std::vector<std::string> first(calls.begin(), calls.begin() + 10);
  EXPECT_EQ(first, (std::vector<std::string>{"open_directory", "list_entries", "close_directory",
                                             "open_directory", "open_read_at", "lock", "identify",
                                             "create_at", "identify", "give_attributes"}));
  // The source and the new version checked, swapped, and what came out checked again before
  // the old source goes.
  const std::vector<std::string> last(calls.end() - 12, calls.end());
  EXPECT_EQ(last,
            (std::vector<std::string>{"sync", "close", "may_replace_at", "identify", "identify_at",
                                      "identify_at", "exchange_at", "identify_at", "remove_at",
                                      "sync_directory_at", "close", "close_directory"}));
  // Of the reads and writes between the two slices only the size is checked: one write may carry
  // 1023 bytes at most.
  for (const std::string& call : calls) {
    if (call.starts_with("write ")) {
      EXPECT_LE(std::stoul(call.substr(6)), 1023u);
    }
  }
  EXPECT_EQ(memory.names(), std::vector<std::string>{"DEMO.BAS"});
  EXPECT_EQ(memory.contents("DEMO.BAS"), result_of(source));
}

// Each row injects one fault into a fresh run, then compares both files, the exit status, the
// console, standard error and the call log with what that fault should leave.
TEST(RunFaults, NoSingleFailureLosesOrDamagesTheSource) {
  const std::string full = result_of(source);
  // Turns the number of a failing write into an expected length of DEMO.LST: when write 2 fails,
  // writes[0] bytes remain; when the last one fails, the full text less writes.back() does.
  const std::vector<std::size_t> writes = clean_write_sizes();
  // With fewer than three writes, the second would also be the last, and the "write in the middle"
  // and "write at close" rows would test the same failure.
  ASSERT_GE(writes.size(), 3u);
  const int last_write = static_cast<int>(writes.size());
  // Keeps an absent file apart from an empty one: a failed first read leaves DEMO.LST in place
  // with no bytes, which its row gives as "".
  const std::string missing = "<no file>";

  const struct Case {
    const char* name;
    HostOp op;
    // Counts the calls of `op` from 1, in the order of a clean run. The first open_directory
    // serves the listing and the second the source; close 1 is the work file and close 2 the
    // source; identify_at 3 is the look after the swap. A call added to or dropped from run()
    // shifts these numbers.
    int nth;
    // Both the error the host is told to return and the number expected in the report on the
    // console.
    int error;
    // The chosen write stores only half its bytes, hence the writes[1] / 2 in the expected work
    // file.
    bool short_write;
    int status;
    std::string source_after;  // what DEMO.BAS holds afterwards
    std::string work_after;    // what DEMO.LST holds afterwards
    const char* says;          // standard error holds this; "" where it stays empty
  } cases[] = {
      // A directory that may be passed through but not listed: the name is taken as given.
      {"directory not listed", HostOp::list_entries, 1, 5, false, 0, full, missing, ""},
      {"source's directory refused", HostOp::open_directory, 2, 5, false, 1, source, missing,
       "DEMO.BAS cannot be read (access denied); nothing was changed"},
      {"source refused", HostOp::open_read_at, 1, 5, false, 1, source, missing,
       "DEMO.BAS cannot be read (access denied); nothing was changed"},
      {"source locked by another run", HostOp::lock, 1, 32, false, 0, source, missing,
       "DEMO.BAS is being re-indented by another run; it was left as it is"},
      {"source's identity", HostOp::identify, 1, 6, false, 1, source, missing,
       "(invalid handle, error 6); nothing was changed"},
      {"work file refused", HostOp::create_at, 1, 5, false, 1, source, missing,
       "DEMO.LST cannot be created (access denied); DEMO.BAS was left as it is"},
      {"owner, group or access list not given", HostOp::give_attributes, 1, 5, false, 1, source,
       full, "DEMO.BAS belongs to another user or group"},
      {"first read", HostOp::read, 1, 30, false, 1, source, "",
       "DEMO.BAS could not be read (read fault, error 30); DEMO.BAS was left as it is, and "
       "DEMO.LST holds what was re-indented before it"},
      {"later read", HostOp::read, 2, 30, false, 1, source, result_of(source_of(85)),
       "DEMO.BAS could not be read (read fault, error 30)"},
      {"write in the middle", HostOp::write, 2, 39, false, 1, source, full.substr(0, writes[0]),
       "DEMO.LST could not be written (disk full, error 39); DEMO.BAS was left as it is, and "
       "DEMO.LST holds what was re-indented before it"},
      {"short write", HostOp::write, 2, 39, true, 1, source,
       full.substr(0, writes[0] + writes[1] / 2),
       "DEMO.LST could not be written (disk full, error 39)"},
      {"write at close", HostOp::write, last_write, 39, false, 1, source,
       full.substr(0, full.size() - writes.back()),
       "DEMO.LST could not be written (disk full, error 39)"},
      {"sync", HostOp::sync, 1, 29, false, 1, source, full,
       "DEMO.LST could not be written (write fault, error 29)"},
      {"close of the work file", HostOp::close, 1, 6, false, 1, source, full,
       "(invalid handle, error 6); DEMO.BAS was left as it is, and DEMO.LST holds the re-indented "
       "text"},
      {"source may not be replaced", HostOp::may_replace_at, 1, 5, false, 1, source, full,
       "DEMO.BAS is read-only, or not yours to replace (access denied, error 5)"},
      {"source looked at again", HostOp::identify, 4, 6, false, 1, source, full,
       "(invalid handle, error 6); DEMO.BAS was left as it is"},
      {"source's name looked up", HostOp::identify_at, 1, 5, false, 1, source, full,
       "velt was refused access to a file (access denied, error 5)"},
      {"work file's name looked up", HostOp::identify_at, 2, 5, false, 1, source, full,
       "velt was refused access to a file (access denied, error 5)"},
      {"swap", HostOp::exchange_at, 1, 17, false, 1, source, full,
       "the run stopped (not the same device, error 17); DEMO.BAS was left as it is"},
      {"no swap here: renamed instead", HostOp::exchange_at, 1, not_supported, false, 0, full,
       missing, ""},
      {"what came out looked at", HostOp::identify_at, 3, 6, false, 1, source, full,
       "(invalid handle, error 6); DEMO.BAS was left as it is"},
      {"old source not removed", HostOp::remove_at, 1, 5, false, 0, full, source,
       "DEMO.BAS was re-indented, but its old text could not be removed and is left as DEMO.LST"},
      {"directory sync", HostOp::sync_directory_at, 1, 29, false, 1, full, missing,
       "the replacing of DEMO.BAS could not be completed (write fault, error 29); DEMO.BAS holds "
       "the re-indented text all the same"},
      {"close of the source, replaced", HostOp::close, 2, 6, false, 1, full, missing,
       "the replacing of DEMO.BAS could not be completed (invalid handle, error 6)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryHost memory;
    memory.put_file("DEMO.BAS", source);
    FaultyHost host(memory);
    // store_short() is given no error number, so the 39 in that row is only what the report must
    // show.
    if (c.short_write) {
      host.store_short(c.nth);
    } else {
      host.fail(c.op, c.nth, c.error);
    }
    EXPECT_EQ(run(ShortText(" DEMO"), host), c.status);
    EXPECT_EQ(memory.has("DEMO.BAS") ? memory.contents("DEMO.BAS") : missing, c.source_after);
    EXPECT_EQ(memory.has("DEMO.LST") ? memory.contents("DEMO.LST") : missing, c.work_after);
    // Searching for "" succeeds in any text, so a row that expects silence needs a comparison with
    // the empty string instead.
    if (std::string(c.says).empty()) {
      EXPECT_EQ(memory.diagnostics(), "");
    } else {
      EXPECT_NE(memory.diagnostics().find(c.says), std::string::npos) << memory.diagnostics();
    }
    // A refused open ends the run with no report; every other failure that ends it stops it.
    const bool refused_open =
        c.op == HostOp::open_directory || c.op == HostOp::open_read_at || c.op == HostOp::create_at;
    // The "sync" row must end with the report of 29, while the "source locked by another run" row,
    // with status 0, must show no "Error" at all.
    if (c.status == 1 && !refused_open) {
      EXPECT_TRUE(memory.console().ends_with(report(c.error))) << memory.console();
    } else {
      EXPECT_EQ(memory.console().find("Error"), std::string::npos);
    }
    // The source's name is given to the complete result only, and nothing is removed but the
    // old source, once the swap has put it under the work file's name.
    const auto called = [&](const char* op) {
      return std::find(host.calls().begin(), host.calls().end(), op) != host.calls().end();
    };
    EXPECT_LE(std::count(host.calls().begin(), host.calls().end(), "remove_at"),
              called("exchange_at") ? 1 : 0);
    // A swap or rename is attempted in exactly three situations: the result ends up as DEMO.BAS,
    // the swap itself fails, or the third identify_at fails. That third look follows the swap, yet
    // its row expects the old text in DEMO.BAS, so the swap has to be reversed there.
    EXPECT_EQ(called("exchange_at") || called("rename_at"),
              c.source_after == full || c.op == HostOp::exchange_at ||
                  (c.op == HostOp::identify_at && c.nth == 3));
  }
}

// Here no host call fails; the files change under the run, which has to notice by its own checks
// and give way to the other program's text.
TEST(RunFaults, ASourceChangedDuringTheRunIsKept) {
  const std::string full = result_of(source);
  const std::string appended = source + "PRINT\r\n";
  const std::string saved = "PRINT \"saved\"\r\n";
  const struct {
    const char* name;
    HostOp before;
    std::function<void(MemoryHost&)> change;
    std::string source_after;
    std::string work_after;
  } cases[] = {
      {"appended to", HostOp::may_replace_at,
       [&](MemoryHost& m) { m.append_to("DEMO.BAS", "PRINT\r\n"); }, appended, full},
      {"saved anew", HostOp::may_replace_at, [&](MemoryHost& m) { m.put_file("DEMO.BAS", saved); },
       saved, full},
      {"work file replaced", HostOp::may_replace_at,
       [&](MemoryHost& m) { m.put_file("DEMO.LST", "other"); }, source, "other"},
      // Between the last check and the swap: the swap brings the save out, and is undone.
      {"saved in the last moment", HostOp::exchange_at,
       [&](MemoryHost& m) { m.put_file("DEMO.BAS", saved); }, saved, full},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryHost memory;
    memory.put_file("DEMO.BAS", source);
    FaultyHost host(memory);
    // The hook fires just before the call. Ahead of may_replace_at the work file is already synced
    // and closed, but the final identity checks are still to come, so they can see the change.
    host.before(c.before, 1, [&] { c.change(memory); });
    EXPECT_EQ(run(ShortText(" DEMO"), host), 1);
    EXPECT_TRUE(memory.console().ends_with(report(32))) << memory.console();
    EXPECT_EQ(memory.contents("DEMO.BAS"), c.source_after);
    // In the last row the swap first moves the saved text to DEMO.LST and the result to DEMO.BAS.
    // Finding the full result in DEMO.LST again shows that the names were exchanged back.
    EXPECT_EQ(memory.contents("DEMO.LST"), c.work_after);
    EXPECT_NE(memory.diagnostics().find("changed or replaced by another program"),
              std::string::npos);
  }
}

TEST(RunFaults, ACrashBeforeAnyStepLeavesTheSourceOrTheResultWhole) {
  const std::string full = result_of(source);
  MemoryHost clean;
  clean.put_file("DEMO.BAS", source);
  FaultyHost traced(clean);
  ASSERT_EQ(run(ShortText(" DEMO"), traced), 0);
  // The clean run supplies the list of steps, so a host call added to run() is covered without a
  // change here. Each step gets a run of its own.
  for (const auto& [op, nth] : traced.steps()) {
    SCOPED_TRACE(std::string(host_op_name(op)) + " #" + std::to_string(nth));
    MemoryHost memory;
    memory.put_file("DEMO.BAS", source);
    FaultyHost host(memory);
    std::map<std::string, std::string> after_the_crash;
    // The snapshot is taken before the step acts; the run then carries on to its end, and only the
    // snapshot is judged.
    host.before(op, nth, [&] { after_the_crash = memory.what_a_crash_leaves(); });
    run(ShortText(" DEMO"), host);
    // Also proves that the hook fired. Without this stop, operator[] below would insert an empty
    // text for a missing name and blur the cause.
    ASSERT_EQ(after_the_crash.count("DEMO.BAS"), 1u);
    EXPECT_TRUE(after_the_crash["DEMO.BAS"] == source || after_the_crash["DEMO.BAS"] == full);
  }
}

TEST(RunFaults, OutputThatCannotBeStoredIsReportedBeforeALaterStop) {
  // The work file's last bytes wait in its buffer when an over-long line stops the run; storing
  // them fails, and that is the failure reported.
  MemoryHost memory;
  // The 260 characters exceed the limit of 254, so without the sync fault this run would stop with
  // 303.
  memory.put_file("DEMO.BAS", source_of(20) + std::string(260, 'x') + "\r\n");
  FaultyHost host(memory);
  host.fail(HostOp::sync, 1, 39);
  EXPECT_EQ(run(ShortText(" DEMO"), host), 1);
  // 39 takes the place of 303, and just one report appears, after the single progress mark earned
  // by the twenty good lines.
  EXPECT_EQ(memory.console(), std::string("X").append(report(39)));
  EXPECT_EQ(memory.contents("DEMO.BAS"), source_of(20) + std::string(260, 'x') + "\r\n");
}

TEST(RunFaults, OutOfMemoryIsReportedAsError8) {
  MemoryHost memory;
  memory.put_file("DEMO.BAS", source);
  FaultyHost host(memory);
  // The exception is thrown from inside a host call and has to be caught within run() and turned
  // into a status and a report; if it escaped, the test would fail.
  host.before(HostOp::write, 1, [] { throw std::bad_alloc(); });
  EXPECT_EQ(run(ShortText(" DEMO"), host), 1);
  EXPECT_TRUE(memory.console().ends_with(report(8))) << memory.console();
  EXPECT_EQ(memory.contents("DEMO.BAS"), source);
}

TEST(RunFaults, ReadFailureReportsAfterTheProgressMarksSoFar) {
  MemoryHost memory;
  memory.put_file("DEMO.BAS", source);
  FaultyHost host(memory);
  host.fail(HostOp::read, 2, 30);
  EXPECT_EQ(run(ShortText(" DEMO"), host), 1);
  EXPECT_EQ(memory.console(), "XXXXXXX" + report(30));  // 85 lines read: seven marks
}

}  // namespace
}  // namespace velt
