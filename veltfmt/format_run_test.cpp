/*
 * Whole runs of veltfmt are driven through run_veltfmt against an in-memory host, then judged by
 * what they leave: exit status, console, diagnostics, file contents, names and open handles. Most
 * cases go through run_with, which pins the run to one job so that host calls come in a fixed
 * order. FaultyHost wraps the memory host where a case must fail a call or act just before one,
 * and SharedHost adds a lock where several jobs share it. The replaced allocation functions read
 * one process-wide limit, which AllocationLimit sets around a run to make large allocations fail.
 */
#include "veltfmt/format_run.h"

#include <gtest/gtest.h>

#include "format/format_source.h"
#include "host/host_operations.h"
#include "testing/faulty_host.h"
#include "testing/memory_host.h"
#include "veltfmt/messages.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <new>

// ThreadSanitizer brings its own allocation functions, which a test cannot replace: there the
// cases that fail allocations on purpose are skipped.
#if defined(__SANITIZE_THREAD__)
#define VELT_ALLOCATIONS_REPLACED 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELT_ALLOCATIONS_REPLACED 0
#endif
#endif
#ifndef VELT_ALLOCATIONS_REPLACED
// A compiler that knows __has_feature but runs without ThreadSanitizer enters the #elif branch and
// defines nothing there, so the default has to come after both tests. The macro needs a value in
// each build, because the skip macro below uses it in an ordinary `if` and not just in the
// preprocessor.
#define VELT_ALLOCATIONS_REPLACED 1
#endif

namespace {

/// While set, an allocation of this many bytes or more fails, on any thread: what a limit on
/// the address space does to a file that outgrows it.
std::atomic<std::size_t> allocation_limit{static_cast<std::size_t>(-1)};

}  // namespace

#if VELT_ALLOCATIONS_REPLACED
// Both sides are malloc and free; the compiler, seeing only one once it inlines, may say not.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// The limit starts at the largest size_t, so ordinary requests pass. Relaxed order is enough
// because the number guards no other data. A request for 0 bytes asks malloc for 1, since
// malloc(0) may return null and that would be thrown as a failure.
void* operator new(std::size_t size) {
  if (size >= allocation_limit.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// The array form goes through the single-object form, so buffers of strings and vectors meet the
// same limit whichever form allocates them.
void* operator new[](std::size_t size) { return operator new(size); }
// This form checks the limit itself and returns null: it is noexcept, so a throw from the ordinary
// form passing through it would end the process.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (size >= allocation_limit.load(std::memory_order_relaxed)) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept {
  return operator new(size, nothrow);
}
// Each form of delete ends in free, to match the malloc in each form of new. None looks at the
// limit, so a block larger than the limit, allocated before it was set, can still be released
// while it is in force.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
#endif

namespace velt {
namespace {

/// Skips a case that needs allocations to fail, where they cannot be made to.
#define SKIP_UNLESS_ALLOCATIONS_CAN_FAIL()                                       \
  if (!VELT_ALLOCATIONS_REPLACED) {                                              \
    GTEST_SKIP() << "the allocation functions cannot be replaced in this build"; \
  }

/// Fails the allocations of `bytes` or more while it lives.
class AllocationLimit {
 public:
  // The limit holds for the whole process, worker threads included, not only for the thread that
  // builds this object. Anything a test needs in large blocks, such as the contents of its files,
  // must exist before this line runs.
  explicit AllocationLimit(std::size_t bytes) { allocation_limit = bytes; }
  // The limit goes back to none, not to an earlier value, so only one of these objects may live at
  // a time. Tests give it an inner block that ends before the checks, where comparing and printing
  // may allocate freely again.
  ~AllocationLimit() { allocation_limit = static_cast<std::size_t>(-1); }
  // A copy would lift the limit when it was destroyed, while the first object still lived.
  AllocationLimit(const AllocationLimit&) = delete;
  AllocationLimit& operator=(const AllocationLimit&) = delete;
};

// "-j1" goes in front of the test's own arguments and fixes the number of jobs, so files are
// worked on one after another. Cases that fail or count the nth call of an operation rest on that
// fixed order. Cases that need more jobs call run_veltfmt directly.
int run_with(Host& host, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "-j1");
  return run_veltfmt(arguments, host, 1);
}

// The pair differs only in the two blanks before PRINT, the default indentation. The CR LF line
// ends are part of the expected result, so a run that changed them would fail the comparisons too.
constexpr const char* untidy = "SUB A\r\nPRINT 1\r\nEND SUB\r\n";
constexpr const char* tidy = "SUB A\r\n  PRINT 1\r\nEND SUB\r\n";
/// What the note on a binary file says it likely is, and its line's end.
const std::string binary_note =
    "likely a program saved in QuickBASIC's binary form; save it as text to format it\n";

// 7 is a status run_veltfmt does not produce by itself (it has 0, 1 and 2), so seeing it shows
// that the server's result was passed through untouched.
int serve_with_status_7(Host& host) {
  host.write_standard_output("served");
  return 7;
}

// The second call leaves the server at its default of null, which turns --lsp into a usage error
// with status 2. Neither call names a path, and none is needed: --lsp is dealt with before paths
// are looked at.
TEST(FormatRun, LspHandsTheRunToTheLanguageServer) {
  MemoryHost host;
  const std::vector<std::string> arguments = {"--lsp"};
  EXPECT_EQ(run_veltfmt(arguments, host, 1, 1024, serve_with_status_7), 7);
  EXPECT_EQ(host.console(), "served");
  MemoryHost without;
  EXPECT_EQ(run_veltfmt(arguments, without, 1), 2);
  EXPECT_NE(without.diagnostics().find("no language server"), std::string::npos);
}

TEST(FormatRun, WritingATreeSyncsOnceRenamesThenSyncsEachDirectoryOnce) {
  MemoryHost host;
  host.put_file("t/a.bas", untidy);
  host.put_file("t/b.bas", tidy);
  host.put_file("t/sub/c.bas", untidy);
  host.put_file("t/sub/d.bi", untidy, 0640);
  // A new version is a new file exchanged into the old name, so the file number under the name
  // would change. Keeping the number from before the run lets the check below tell an untouched
  // file from one replaced by identical text.
  const std::uint64_t unchanged = host.entry("t/b.bas").file;
  EXPECT_EQ(run_with(host, {"-w", "-l", "t"}), 0);
  EXPECT_EQ(host.console(), "t/a.bas\nt/sub/c.bas\nt/sub/d.bi\n");
  EXPECT_EQ(host.diagnostics(), "");
  // Order is what matters here. One sync covers all three new versions before the first exchange,
  // so no name comes to stand for contents that are not yet durable. Each directory is then synced
  // once, after its last exchange: t/sub has two exchanges but one sync. The tidy t/b.bas appears
  // in no step.
  EXPECT_EQ(host.durability_steps(),
            (std::vector<std::string>{"sync_files_at 3", "exchange_at t/.a.bas.tmp1 t/a.bas",
                                      "exchange_at t/sub/.c.bas.tmp2 t/sub/c.bas",
                                      "exchange_at t/sub/.d.bi.tmp3 t/sub/d.bi",
                                      "sync_directory_at t", "sync_directory_at t/sub"}));
  for (const char* name : {"t/a.bas", "t/b.bas", "t/sub/c.bas", "t/sub/d.bi"}) {
    EXPECT_EQ(host.contents(name), tidy) << name;
  }
  // The new version is a separate file, so the old one's permissions have to be carried over to
  // it; 0640 would be lost if it kept those it was created with.
  EXPECT_EQ(host.entry("t/sub/d.bi").permissions, 0640u);
  EXPECT_EQ(host.entry("t/b.bas").file, unchanged);  // never rewritten
  EXPECT_EQ(host.entry("t/b.bas").version, 0u);
  EXPECT_EQ(host.names().size(), 4u);  // no temporary file left
}

TEST(FormatRun, AFileChangedBeforeItTakesItsPlaceIsLeftAsTheOtherProgramMadeIt) {
  const std::string saved = "PRINT \"saved\"\r\n";
  const struct {
    const char* name;
    // The host call just ahead of which `change` plays the other program. Before sync_files_at the
    // new versions are written but none has taken its place; before exchange_at the last check of
    // a.bas is already behind.
    HostOp before;
    std::function<void(MemoryHost&)> change;
    std::string after;
  } cases[] = {
      {"appended to", HostOp::sync_files_at,
       [](MemoryHost& m) { m.append_to("a.bas", "PRINT 2\r\n"); },
       std::string(untidy) + "PRINT 2\r\n"},
      {"saved anew", HostOp::sync_files_at, [&](MemoryHost& m) { m.put_file("a.bas", saved); },
       saved},
      // Between the last check and the swap: the swap brings the save out, and is undone.
      {"saved in the last moment", HostOp::exchange_at,
       [&](MemoryHost& m) { m.put_file("a.bas", saved); }, saved},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryHost memory;
    memory.put_file("a.bas", untidy);
    memory.put_file("b.bas", untidy);
    FaultyHost host(memory);
    // The change goes straight to the memory host, past the faulty one, as another program's
    // would. The first exchange is that of a.bas, because results are taken in the order of the
    // arguments, so b.bas is not disturbed and must still be rewritten.
    host.before(c.before, 1, [&] { c.change(memory); });
    EXPECT_EQ(run_with(host, {"-w", "a.bas", "b.bas"}), 2);
    EXPECT_EQ(memory.diagnostics(),
              "a.bas: changed by another program while being formatted; left as it is\n");
    EXPECT_EQ(memory.contents("a.bas"), c.after);
    EXPECT_EQ(memory.contents("b.bas"), tidy);
    EXPECT_EQ(memory.names(), (std::vector<std::string>{"a.bas", "b.bas"}));
  }
}

// User 6 may write into theirs.bas, as 0666 allows it, but a replacement made by user 6 could not
// be given to owner 5. The file is therefore left alone and the status is 2, while mine.bas, which
// needs no change of owner, is still rewritten in the same run.
TEST(FormatRun, AFileWhoseOwnerTheUserMayNotGiveIsLeftAsItIs) {
  MemoryHost host;
  host.put_file("theirs.bas", untidy, 0666);
  host.set_owner("theirs.bas", 5, 5);
  host.put_file("mine.bas", untidy);
  host.set_owner("mine.bas", 6, 6);
  host.set_user(6);
  EXPECT_EQ(run_with(host, {"-w", "theirs.bas", "mine.bas"}), 2);
  EXPECT_EQ(host.diagnostics(),
            "theirs.bas: its owner, group or access list cannot be kept by this user; not "
            "changed\n");
  EXPECT_EQ(host.contents("theirs.bas"), untidy);
  EXPECT_EQ(host.entry("theirs.bas").owner, 5);
  EXPECT_EQ(host.contents("mine.bas"), tidy);
  EXPECT_EQ(host.names(), (std::vector<std::string>{"mine.bas", "theirs.bas"}));
}

TEST(FormatRun, AFileReachedTwiceIsFormattedAndPrintedOnceWhereFirstNamed) {
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
  };
  // The cases cover a name given twice, a file named before and after a tree that holds it, and a
  // tree given twice. In the second, t/a.bas is printed for its own argument and then skipped in
  // both walks of t, which leaves only t/b.bas to add.
  const Case cases[] = {
      {{"-w", "-l", "t/a.bas", "t/a.bas"}, "t/a.bas\n"},
      {{"-l", "t/a.bas", "t", "t"}, "t/a.bas\nt/b.bas\n"},
      {{"-c", "t", "t/b.bas"}, "t/a.bas\nt/b.bas\n"},
      {{"t/a.bas", "t/a.bas"}, tidy},
  };
  for (const Case& c : cases) {
    MemoryHost host;
    host.put_file("t/a.bas", untidy);
    host.put_file("t/b.bas", untidy);
    // The status is left unchecked because it differs by case: -c gives 1 for untidy files, the
    // others 0.
    run_with(host, c.arguments);
    EXPECT_EQ(host.console(), c.output) << c.arguments[1];
    EXPECT_EQ(host.diagnostics(), "");
    EXPECT_EQ(host.names().size(), 2u);  // no temporary file left
  }
}

/// Each call of a clean `-w` run of one file, as its operation and its count: the `nth` call of
/// `op`.
std::vector<FaultyHost::Step> calls_of_a_clean_rewrite() {
  MemoryHost memory;
  memory.put_file("a.bas", untidy);
  FaultyHost traced(memory);
  EXPECT_EQ(run_with(traced, {"-w", "a.bas"}), 0);
  // The steps are listed in the order they were made. Since run_with uses one job, a second run on
  // the same file makes the same calls up to the point where a test interferes, so an operation
  // and its count name the same moment in both.
  return traced.steps();
}

TEST(FormatRun, NoSingleFailureLeavesAFileHalfWrittenOrAnUnnamedFileBehind) {
  for (const auto& [op, nth] : calls_of_a_clean_rewrite()) {
    SCOPED_TRACE(std::string(host_op_name(op)) + " #" + std::to_string(nth));
    MemoryHost memory;
    memory.put_file("a.bas", untidy);
    FaultyHost host(memory);
    // Each pass of the loop fails exactly one call and lets the others through, so the cleanup
    // after the failure can itself succeed unless the failed call was part of it.
    host.fail(op, nth, access_denied);
    const int status = run_with(host, {"-w", "a.bas"});
    const std::string& after = memory.contents("a.bas");
    EXPECT_TRUE(after == untidy || after == tidy);
    // Old contents must go with status 2, as the requested rewrite did not happen. With the new
    // contents either status is accepted, because a call can fail after the exchange, for instance
    // the sync of the directory.
    if (after == untidy) {
      EXPECT_EQ(status, 2);
    }
    if (status != 0) {
      EXPECT_NE(memory.diagnostics(), "");
    }
    for (const std::string& name : memory.names()) {
      // Anything left beside the file is named in a message.
      if (name != "a.bas") {
        EXPECT_NE(memory.diagnostics().find(name), std::string::npos) << name;
      }
    }
  }
}

TEST(FormatRun, ACrashBeforeAnyStepLeavesTheOldFileOrTheNewOneWhole) {
  for (const auto& [op, nth] : calls_of_a_clean_rewrite()) {
    SCOPED_TRACE(std::string(host_op_name(op)) + " #" + std::to_string(nth));
    MemoryHost memory;
    memory.put_file("a.bas", untidy);
    FaultyHost host(memory);
    std::map<std::string, std::string> after_the_crash;
    // The snapshot is taken just before the call, and the run then goes on to its normal end. Only
    // the snapshot is judged, so one clean run per step is enough and no crash has to be simulated
    // inside the program.
    host.before(op, nth, [&] { after_the_crash = memory.what_a_crash_leaves(); });
    run_with(host, {"-w", "a.bas"});
    // The count is checked first, and with ASSERT, because operator[] below would quietly insert
    // an empty string for a file that the crash had lost.
    ASSERT_EQ(after_the_crash.count("a.bas"), 1u);
    EXPECT_TRUE(after_the_crash["a.bas"] == untidy || after_the_crash["a.bas"] == tidy);
  }
}

TEST(FormatRun, AFailedSyncLeavesEveryFileOfTheBatchAsItWas) {
  MemoryHost memory;
  memory.put_file("a.bas", untidy);
  memory.put_file("b.bas", untidy);
  FaultyHost host(memory);
  // Both new versions are covered by a single sync, so its failure leaves neither known to be
  // durable. Nothing may be exchanged then, and each file needs its own message since each stays
  // unformatted.
  host.fail(HostOp::sync_files_at, 1, disk_full);
  EXPECT_EQ(run_with(host, {"-w", "a.bas", "b.bas"}), 2);
  for (const char* name : {"a.bas", "b.bas"}) {
    EXPECT_EQ(memory.contents(name), untidy);
    EXPECT_NE(memory.diagnostics().find(std::string(name) +
                                        ": the new version cannot be made durable: no space left"),
              std::string::npos);
  }
  EXPECT_EQ(memory.names().size(), 2u);
}

/// A program of many pieces, tidy but for the lines `untidy_lines` from the end, and a NUL at
/// the end with `binary`.
std::string long_program(std::size_t untidy_lines, bool binary = false) {
  std::string text;
  constexpr std::size_t lines = 40000;  // about 1 MB: several pieces
  for (std::size_t i = 0; i < lines; ++i) {
    // At most one line gets the trailing blanks. With untidy_lines 1 it is i = 39999, the last
    // line; with 40000 it is i = 0, the first; with 0 the sum would need i = 40000, which the loop
    // does not reach, so the whole text is tidy.
    text += i + untidy_lines == lines ? "PRINT \"tidy\"   \r\n" : "PRINT \"tidy\"\r\n";
  }
  // With the NUL as the very last byte, earlier pieces have been laid out as a program before the
  // file turns out to be binary. What was made of them must then be dropped.
  if (binary) text += '\0';
  return text;
}

TEST(FormatRun, AFileOfManyPiecesIsWrittenOnlyWhenItChangesWhereverTheChangeIs) {
  struct Case {
    std::string text;
    int status;
    std::string messages;
    bool rewritten;
  };
  const Case cases[] = {
      {long_program(0), 0, "", false},
      {long_program(1), 0, "", true},      // the change in the last piece
      {long_program(40000), 0, "", true},  // in the first
      {long_program(40000, true), 0, "a.bas: binary file, skipped: " + binary_note, false},
  };
  for (const Case& c : cases) {
    // The smaller limit makes the file arrive in several reads, the larger one is beyond its size
    // and does not cut it. The result must not depend on where reads end.
    for (const std::size_t read_limit : {std::size_t{100000}, std::size_t{1} << 30}) {
      MemoryHost host;
      host.limit_reads_to(read_limit);
      host.put_file("a.bas", c.text);
      EXPECT_EQ(run_with(host, {"-w", "a.bas"}), c.status);
      EXPECT_EQ(host.diagnostics(), c.messages);
      std::string expected = c.text;
      if (c.rewritten) {
        // Whichever line was untidy, the formatted text is the one without any untidy line, so a
        // single expected value serves both rewritten cases.
        expected = long_program(0);
        EXPECT_NE(host.entry("a.bas").version, 0u);
      } else {
        EXPECT_EQ(host.entry("a.bas").version, 0u);  // never rewritten
      }
      EXPECT_EQ(host.contents("a.bas"), expected);
      EXPECT_EQ(host.names(), std::vector<std::string>{"a.bas"});  // no temporary file left
      EXPECT_EQ(host.open_handles(), 0u);
      // -l and -c must name exactly the files that -w rewrites. The binary case is the telling
      // one: its first line is untidy, so a change is there to be found before the NUL, yet no
      // name may be printed.
      for (const char* option : {"-l", "-c"}) {
        MemoryHost lister;
        lister.limit_reads_to(read_limit);
        lister.put_file("a.bas", c.text);
        run_with(lister, {option, "a.bas"});
        EXPECT_EQ(lister.console(), c.rewritten ? "a.bas\n" : "") << option;
      }
    }
  }
}

/// Forwards every call to a host under one lock, so that the threads of a run with -j can share
/// one in-memory host.
class SharedHost final : public Host {
  // Takes a pointer to a member of Host, for the methods outside the operation list, whose return
  // types differ; `auto` covers the ones returning void as well. The mutex is not recursive, so
  // the host behind must not call back into this wrapper.
  template <typename Member, typename... Arguments>
  auto call(Member member, Arguments&&... arguments) {
    const std::lock_guard guard(mutex_);
    return (host_.*member)(std::forward<Arguments>(arguments)...);
  }

 public:
  explicit SharedHost(Host& host) : host_(host) {}

// `parameters` and `arguments` arrive with their own parentheses, which is why none are written
// here: the pieces join into `int name(...) override` and `host_.name(...)`. `how` is not needed
// for forwarding.
#define VELT_SHARED_METHOD(name, how, parameters, arguments) \
  int name parameters override {                             \
    const std::lock_guard guard(mutex_);                     \
    return host_.name arguments;                             \
  }
  // Expands to one locked override for each operation in the host's list, so an operation added to
  // the list is forwarded without a change here.
  VELT_HOST_OPERATIONS(VELT_SHARED_METHOD)
#undef VELT_SHARED_METHOD
  bool find_dos_name(std::string_view dos_name, HostName& name) override {
    return call(&Host::find_dos_name, dos_name, name);
  }
  std::string standard_output_failure() override { return call(&Host::standard_output_failure); }
  void write_console(std::string_view bytes) override { call(&Host::write_console, bytes); }
  void write_diagnostic(std::string_view text) override { call(&Host::write_diagnostic, text); }
  bool console_is_terminal() override { return call(&Host::console_is_terminal); }
  bool diagnostics_are_terminal() override { return call(&Host::diagnostics_are_terminal); }
  bool standard_input_is_terminal() override { return call(&Host::standard_input_is_terminal); }
  std::uint64_t milliseconds() override { return call(&Host::milliseconds); }

 private:
  // Not owned: the memory host must outlive this wrapper. Tests read results from the memory host
  // directly, without the lock, which is fine once run_veltfmt has returned.
  Host& host_;
  std::mutex mutex_;
};

TEST(FormatRun, ALargeFileWithJobsIsFormattedOnThreadsOfItsOwnAsOnOne) {
  // Over 4 MB, untidy at the start, in the middle or not at all, or binary at the end.
  std::string block =
      "SUB A\r\n  FOR I = 1 TO 2\r\n    PRINT \"x: 'y\"; I ' c\r\n  NEXT\r\nEND SUB\r\n";
  std::string tidy_text;
  while (tidy_text.size() < (5u << 20)) tidy_text += block;
  std::string untidy_text = tidy_text;
  // The replaced stretch must be one whole block. A block is 68 bytes, so the loop above stops at
  // 77102 blocks, 5242936 bytes, and half of that is exactly 38551 blocks. If the block's length
  // changes so that the count becomes odd, the cut lands inside a block and the expected text no
  // longer follows.
  untidy_text.replace(untidy_text.size() / 2, block.size(),
                      "SUB A\r\nFOR I = 1 TO 2\r\nPRINT \"x: 'y\"; I ' c\r\nNEXT\r\nEND SUB\r\n");
  // This comes after the replacement, because 9 bytes put in front first would move the middle off
  // the block boundary. It also puts a change in the first piece, besides the one far into the
  // file.
  untidy_text.insert(0, "PRINT  \r\n");
  const std::string tidy_untidy = "PRINT\r\n" + tidy_text;
  // The file shows itself as binary only at its end, when changed text from the start and the
  // middle already exists. The cases below expect none of it on the console or in the file.
  std::string binary_text = untidy_text + '\0';
  struct Case {
    std::string text;
    std::vector<std::string> arguments;
    int status;
    std::string output;
    std::string contents;
  };
  const Case cases[] = {
      {tidy_text, {"-w", "-l", "a.bas"}, 0, "", tidy_text},
      {untidy_text, {"-w", "-l", "a.bas"}, 0, "a.bas\n", tidy_untidy},
      {untidy_text, {"-c", "a.bas"}, 1, "a.bas\n", untidy_text},
      {untidy_text, {"a.bas"}, 0, tidy_untidy, untidy_text},
      {binary_text, {"-w", "a.bas"}, 0, "", binary_text},
      {binary_text, {"a.bas"}, 0, "", binary_text},
  };
  for (const Case& c : cases) {
    for (const std::size_t read_limit : {std::size_t{70000}, std::size_t{1} << 30}) {
      MemoryHost memory;
      memory.limit_reads_to(read_limit);
      memory.put_file("a.bas", c.text);
      SharedHost host(memory);
      std::vector<std::string> arguments = c.arguments;
      arguments.insert(arguments.begin(), "-j4");
      EXPECT_EQ(run_veltfmt(arguments, host, 4), c.status) << c.arguments[0];
      // The texts are compared to a bool, so a mismatch reports true or false and not two strings
      // of 5 MB each.
      EXPECT_EQ(memory.console() == c.output, true) << c.arguments[0];
      EXPECT_EQ(memory.contents("a.bas") == c.contents, true) << c.arguments[0];
      EXPECT_EQ(memory.names(), std::vector<std::string>{"a.bas"});
      EXPECT_EQ(memory.open_handles(), 0u);
    }
  }
}

/// A tidy program of at least `bytes` bytes.
std::string program_of_size(std::size_t bytes) {
  const std::string block =
      "SUB A\r\n  FOR I = 1 TO 2\r\n    PRINT \"x: 'y\"; I ' c\r\n  NEXT\r\nEND SUB\r\n";
  std::string text;
  // Whole blocks are added until `bytes` is reached, so the text ends less than one block beyond
  // it. Reserving one block more than asked therefore holds everything in a single allocation.
  text.reserve(bytes + block.size());
  while (text.size() < bytes) text += block;
  return text;
}

TEST(FormatRun, AFileIsComparedAsItIsReadAndNeverHeldWhole) {
  SKIP_UNLESS_ALLOCATIONS_CAN_FAIL();
  // 40 MB where no allocation may reach 16 MB: neither the file nor the part of it found
  // unchanged so far is held.
  const std::string tidy_text = program_of_size(40 << 20);
  // The only change is in the last line, so a run cannot decide early: it has to compare all 40 MB
  // before it can name the file.
  const std::string untidy_text = tidy_text + "PRINT  \r\n";
  for (const char* option : {"-c", "-l"}) {
    MemoryHost host;
    host.put_file("tidy.bas", tidy_text);
    host.put_file("untidy.bas", untidy_text);
    int status = 0;
    {
      // Set only after both files are in the memory host, whose copies are themselves larger than
      // the limit, and lifted before the checks.
      const AllocationLimit limit(16 << 20);
      status = run_with(host, {option, "tidy.bas", "untidy.bas"});
    }
    EXPECT_EQ(status, option == std::string("-c") ? 1 : 0) << option;
    EXPECT_EQ(host.console(), "untidy.bas\n") << option;
    EXPECT_EQ(host.diagnostics(), "") << option;
  }
}

TEST(FormatRun, AFileUnchangedPastWhatIsKeptIsRewrittenOnlyWhenItChanges) {
  // Past 8 MB unchanged, the new version is begun before any change shows.
  const std::string tidy_text = program_of_size(12 << 20);
  // This file and the tidy one are alike for 12 MB, so both have a new version under way by the
  // time they differ. For the tidy file it has to be thrown away, leaving version 0 and no extra
  // name; for this one it takes the file's place.
  const std::string untidy_text = tidy_text + "PRINT  \r\n";
  for (const int jobs : {1, 4}) {
    MemoryHost memory;
    memory.put_file("tidy.bas", tidy_text);
    memory.put_file("untidy.bas", untidy_text);
    SharedHost host(memory);
    const std::vector<std::string> arguments = {"-j" + std::to_string(jobs), "-w", "-l", "tidy.bas",
                                                "untidy.bas"};
    EXPECT_EQ(run_veltfmt(arguments, host, jobs), 0) << jobs;
    EXPECT_EQ(memory.console(), "untidy.bas\n") << jobs;
    EXPECT_EQ(memory.diagnostics(), "") << jobs;
    EXPECT_EQ(memory.entry("tidy.bas").version, 0u) << jobs;  // never rewritten
    EXPECT_TRUE(memory.contents("untidy.bas") == tidy_text + "PRINT\r\n") << jobs;
    EXPECT_EQ(memory.names(), (std::vector<std::string>{"tidy.bas", "untidy.bas"})) << jobs;
    EXPECT_EQ(memory.open_handles(), 0u) << jobs;
  }
}

TEST(FormatRun, AFileThatFindsNoMemoryIsReportedAndTheOthersAreStillFormatted) {
  SKIP_UNLESS_ALLOCATIONS_CAN_FAIL();
  // A line of 24 MB after a change, where no allocation may reach 16 MB: with -w the new
  // version is under way when memory runs out. Over 4 MB, with jobs, on threads of its own.
  std::string huge = "PRINT  \r\n" + program_of_size(6 << 20) + "PRINT \"";
  // The string literal makes one line longer than the limit. A line cannot be split between pieces
  // to save memory, so this is where the allocation fails, while the 6 MB of short lines before it
  // go through.
  huge.append(24 << 20, 'x');
  huge += "\"\r\n";
  for (const int jobs : {1, 4}) {
    for (const char* option : {"-w", "-c", "-d"}) {
      MemoryHost memory;
      memory.put_file("a.bas", untidy);
      memory.put_file("huge.bas", huge);
      memory.put_file("c.bas", untidy);
      SharedHost host(memory);
      // huge.bas stands between two small files: a.bas shows that work done earlier is kept, c.bas
      // that the run goes on after the failure.
      const std::vector<std::string> arguments = {"-j" + std::to_string(jobs), option, "a.bas",
                                                  "huge.bas", "c.bas"};
      int status = 0;
      {
        const AllocationLimit limit(16 << 20);
        status = run_veltfmt(arguments, host, jobs);
      }
      const std::string what = option + std::string(" -j") + std::to_string(jobs);
      EXPECT_EQ(status, 2) << what;
      EXPECT_EQ(memory.diagnostics(), "huge.bas: not changed: out of memory\n") << what;
      EXPECT_TRUE(memory.contents("huge.bas") == huge) << what;
      EXPECT_EQ(memory.contents("c.bas"), option == std::string("-w") ? tidy : untidy) << what;
      EXPECT_EQ(memory.names(), (std::vector<std::string>{"a.bas", "c.bas", "huge.bas"})) << what;
      EXPECT_EQ(memory.open_handles(), 0u) << what;
      if (option == std::string("-c")) {
        EXPECT_EQ(memory.console(), "a.bas\nc.bas\n") << what;
      }
    }
  }
}

TEST(FormatRun, StandardInputThatFindsNoMemoryComesBackAsItWas) {
  SKIP_UNLESS_ALLOCATIONS_CAN_FAIL();
  // One statement of 10 MB, continued over a million lines: standard input is laid out whole,
  // so its result takes an allocation larger than the limit below.
  std::string huge = "PRINT  \r\nPRINT 1";
  while (huge.size() < (10 << 20)) huge += " + _\r\n  1";
  huge += "\r\n";
  MemoryHost host;
  host.set_standard_input(huge);
  int status = 0;
  {
    const AllocationLimit limit(16 << 20);
    status = run_with(host, {});
  }
  EXPECT_EQ(status, 2);
  EXPECT_EQ(host.diagnostics(), "<standard input>: not changed: out of memory\n");
  // Standard output is all that the reader of a pipe receives, so the input has to come back byte
  // for byte even though the status is 2. An empty or partial output would lose the program.
  EXPECT_TRUE(host.console() == huge);
}

TEST(FormatRun, OutputAndMessagesFollowTheFilesAndTheWorstStatusWins) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string output;
    std::string messages;
  };
  // Statuses combine to the highest: gone.bas gives 2 and outweighs the 1 that -c gives for
  // untidy.bas, whose name is still printed. A structure warning alone leaves 0 and the file is
  // laid out; --strict turns the same warning into 2 and withholds that file's text, but not the
  // next file's.
  const Case cases[] = {
      {{"tidy.bas", "untidy.bas"}, 0, std::string(tidy) + tidy, ""},
      {{"-l", "tidy.bas", "untidy.bas"}, 0, "untidy.bas\n", ""},
      {{"-c", "tidy.bas", "untidy.bas"}, 1, "untidy.bas\n", ""},
      {{"-c", "tidy.bas"}, 0, "", ""},
      {{"-c", "untidy.bas", "gone.bas", "tidy.bas"},
       2,
       "untidy.bas\n",
       "gone.bas: no such file or directory\n"},
      {{"wrong.bas"}, 0, "FOR I = 1 TO 2\r\n  PRINT I\r\n", "wrong.bas:1: FOR is never closed\n"},
      {{"--strict", "wrong.bas", "untidy.bas"},
       2,
       tidy,
       "wrong.bas:1: FOR is never closed\n"
       "wrong.bas: not changed: its structure warnings are errors under --strict\n"},
      {{"-w", "-c", "a"},
       2,
       "",
       "veltfmt: --write and --check cannot be given together\n"
       "Try 'veltfmt --help' for more information.\n"},
      {{"--strict", "-c", "long.bas"},
       1,
       "long.bas\n",
       "long.bas:4096: note: this statement goes on for more than 4096 lines or 64 KB: the "
       "lines after this one keep their indentation as written\n"},
  };
  std::string long_statement = " PRINT 1, _\r\n";
  // With the first and the last line the statement has 5002 lines, beyond the 4096 named in the
  // note. Its case runs with --strict and still ends with 1, from -c, which shows that a note does
  // not count as a structure warning.
  for (int i = 0; i < 5000; ++i) long_statement += "   2, _\r\n";
  long_statement += "   3\r\n";
  for (const Case& c : cases) {
    MemoryHost host;
    host.put_file("long.bas", long_statement);
    host.put_file("tidy.bas", tidy);
    host.put_file("untidy.bas", untidy);
    host.put_file("binary.bas", std::string("\xFC\0PRINT", 7));
    host.put_file("wrong.bas", "FOR I = 1 TO 2\r\n PRINT I\r\n");
    EXPECT_EQ(run_with(host, c.arguments), c.status) << c.arguments[0];
    EXPECT_EQ(host.console(), c.output) << c.arguments[0];
    EXPECT_EQ(host.diagnostics(), c.messages) << c.arguments[0];
    EXPECT_EQ(host.contents("untidy.bas"), untidy);  // only -w writes
  }
}

TEST(FormatRun, ABinaryFileNamedOrInATreeIsSkippedWithANoteAndLeavesTheStatusAlone) {
  // The saves of QuickBASIC in its binary form begin with FC 00.
  const std::string binary("\xFC\0\x01PRINT\r\n", 10);
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string output;
    std::string messages;
  };
  // Only the headers end in a bare LF; lines taken from the file keep their CR LF, so the diff
  // matches the file's bytes. The hunk spans all three lines, the unchanged ones around PRINT
  // serving as context.
  const std::string diff =
      "--- t/untidy.bas\n+++ t/untidy.bas\n@@ -1,3 +1,3 @@\n SUB A\r\n"
      "-PRINT 1\r\n+  PRINT 1\r\n END SUB\r\n";
  // A skipped binary file adds nothing to the status: `-c t` gives 1 because of untidy.bas, while
  // -c on the binary file alone gives 0. Standard input is treated differently, as a later test
  // shows: there the same kind of content gives 2.
  const Case cases[] = {
      {{"t/SAVED.BAS", "t/untidy.bas"},
       0,
       tidy,
       "t/SAVED.BAS: binary file, skipped: " + binary_note},
      {{"t"}, 0, tidy, "t/SAVED.BAS: binary file, skipped: " + binary_note},
      {{"-l", "t"}, 0, "t/untidy.bas\n", "t/SAVED.BAS: binary file, skipped: " + binary_note},
      {{"-c", "t/SAVED.BAS"}, 0, "", "t/SAVED.BAS: binary file, skipped: " + binary_note},
      {{"-c", "t"}, 1, "t/untidy.bas\n", "t/SAVED.BAS: binary file, skipped: " + binary_note},
      {{"-d", "t"}, 0, diff, "t/SAVED.BAS: binary file, skipped: " + binary_note},
      {{"-w", "-l", "t"}, 0, "t/untidy.bas\n", "t/SAVED.BAS: binary file, skipped: " + binary_note},
      {{"-w", "t/SAVED.BAS"}, 0, "", "t/SAVED.BAS: binary file, skipped: " + binary_note},
  };
  for (const Case& c : cases) {
    MemoryHost host;
    host.put_file("t/SAVED.BAS", binary);
    host.put_file("t/untidy.bas", untidy);
    const std::string what = c.arguments[0] + " " + c.arguments.back();
    EXPECT_EQ(run_with(host, c.arguments), c.status) << what;
    EXPECT_EQ(host.console(), c.output) << what;
    EXPECT_EQ(host.diagnostics(), c.messages) << what;
    EXPECT_EQ(host.contents("t/SAVED.BAS"), binary) << what;
    EXPECT_EQ(host.entry("t/SAVED.BAS").version, 0u) << what;  // never rewritten
    EXPECT_EQ(host.names().size(), 2u) << what;                // no temporary file left
  }
}

TEST(FormatRun, TheLayoutOptionsReachTheRules) {
  const std::string program = "SUB A\n   10 PRINT 1 + _\n 2\nEND SUB\n";
  // Starts from default FormatOptions and sets just the two fields under test, so the expected
  // layout follows the defaults for the rest, as a run without further options does.
  const auto options = [](LabelPlacement labels, ContinuationPlacement continuation) {
    FormatOptions format;
    format.labels = labels;
    format.continuation = continuation;
    return format;
  };
  using Labels = LabelPlacement;
  using Continued = ContinuationPlacement;
  const struct {
    std::vector<std::string> arguments;
    FormatOptions format;
  } cases[] = {
      {{}, options(Labels::as_written, Continued::keep)},
      {{"--labels=left"}, options(Labels::left, Continued::keep)},
      {{"--labels", "block"}, options(Labels::block, Continued::keep)},
      {{"--continuation=indent"}, options(Labels::as_written, Continued::indent)},
      {{"--labels=block", "--continuation", "keep"}, options(Labels::block, Continued::keep)},
  };
  for (const auto& c : cases) {
    MemoryHost host;
    host.put_file("a.bas", program);
    std::vector<std::string> arguments = c.arguments;
    arguments.emplace_back("a.bas");
    EXPECT_EQ(run_with(host, arguments), 0);
    // The expected text comes from format_source with the same options, so this checks that the
    // command line reaches the formatter, not what the layout looks like. The fixed prefix checked
    // after the loop ties one of the options to actual text.
    EXPECT_EQ(host.console(), format_source(program, c.format).text) << arguments[0];
  }
  // Left: an indented line number goes to the first column, as the rules have always put it.
  MemoryHost host;
  host.put_file("a.bas", program);
  EXPECT_EQ(run_with(host, {"--labels=left", "a.bas"}), 0);
  EXPECT_EQ(host.console().substr(0, 17), "SUB A\n10 PRINT 1 ");
}

TEST(FormatRun, StandardInputThatCannotBeFormattedComesBackAsItWas) {
  struct Case {
    std::vector<std::string> arguments;
    std::string input;
    int status;
    std::string messages;
  };
  // The length is given because the text holds a NUL: built from the bare literal, the string
  // would end after its first byte.
  const std::string binary("\xFC\0\x01PRINT\n", 9);
  const Case cases[] = {
      {{}, binary, 2, "<standard input>: binary file, not changed: " + binary_note},
      {{"--stdin-filename", "src/x.bas", "-"},
       binary,
       2,
       "src/x.bas: binary file, not changed: " + binary_note},
      {{"--strict"},
       "PRINT\n NEXT\n",
       2,
       "<standard input>:2: NEXT without FOR\n"
       "<standard input>: not changed: its structure warnings are errors under --strict\n"},
  };
  for (const Case& c : cases) {
    MemoryHost host;
    host.set_standard_input(c.input);
    EXPECT_EQ(run_with(host, c.arguments), c.status);
    EXPECT_EQ(host.console(), c.input);
    EXPECT_EQ(host.diagnostics(), c.messages);
  }
}

TEST(FormatRun, AProgramTypedAtTheTerminalIsReadAfterANoteOnHowToEndIt) {
  // The wording is taken from the function that the run itself uses, so the cases check when the
  // note appears and not how it reads.
  const std::string note = typed_input_note();
  struct Case {
    std::vector<std::string> arguments;
    bool terminal;
    std::string output;
    std::string messages;
  };
  // The note needs two things at once: no path given and a terminal as standard input. Options do
  // not count as paths, so `-l --indent=2` still gets it, while "-" or a file name suppresses it.
  const Case cases[] = {
      {{}, true, tidy, note},
      {{"-l", "--indent=2"}, true, "<standard input>\n", note},
      {{}, false, tidy, ""},
      {{"-"}, true, tidy, ""},  // named: whoever names it knows where it comes from
      {{"a.bas"}, true, tidy, ""},
  };
  for (const Case& c : cases) {
    MemoryHost host;
    if (c.terminal) host.make_standard_input_a_terminal();
    host.set_standard_input(untidy);
    host.put_file("a.bas", untidy);
    const std::string what = c.arguments.empty() ? "(none)" : c.arguments[0];
    EXPECT_EQ(run_with(host, c.arguments), 0) << what;
    EXPECT_EQ(host.console(), c.output) << what;
    EXPECT_EQ(host.diagnostics(), c.messages) << what;
  }
}

TEST(FormatRun, AStandardOutputThatRefusesTheResultIsAnErrorInTheSystemsWords) {
  struct Case {
    std::vector<std::string> arguments;
    int error;
    std::string words;
    std::string messages;
  };
  // --help writes through a path of its own, before any file is looked at, and must report a
  // refusal in the same way. When the system gives no words, as in the disk_full case, the message
  // falls back on veltfmt's own. A broken pipe prints nothing but still ends with 2.
  const Case cases[] = {
      {{},
       invalid_handle,
       "Bad file descriptor",
       "veltfmt: standard output: Bad file descriptor\n"},
      {{"--help"},
       invalid_handle,
       "Bad file descriptor",
       "veltfmt: standard output: Bad file descriptor\n"},
      {{"-l", "a.bas", "b.bas"},
       disk_full,
       "",
       "veltfmt: standard output: no space left on the device\n"},
      {{"-l", "a.bas", "b.bas"}, broken_pipe, "Broken pipe", ""},  // cut short on purpose
  };
  for (const Case& c : cases) {
    MemoryHost host;
    host.set_standard_input(untidy);
    host.put_file("a.bas", untidy);
    host.put_file("b.bas", untidy);
    host.refuse_standard_output(c.error, c.words);
    EXPECT_EQ(run_with(host, c.arguments), 2);
    EXPECT_EQ(host.diagnostics(), c.messages);
  }
}

TEST(FormatRun, ABrokenPipeStillLetsEveryFileOfWriteBeRewritten) {
  MemoryHost memory;
  memory.put_file("a.bas", untidy);
  memory.put_file("b.bas", untidy);
  memory.refuse_standard_output(broken_pipe, "Broken pipe");
  FaultyHost host(memory);
  // With -w, next_task keeps handing out files after the output is lost, since rewriting them is
  // still worth doing. The lost list of names shows only in the status.
  EXPECT_EQ(run_with(host, {"-w", "-l", "a.bas", "b.bas"}), 2);
  EXPECT_EQ(memory.diagnostics(), "");
  EXPECT_EQ(memory.contents("a.bas"), tidy);
  EXPECT_EQ(memory.contents("b.bas"), tidy);
  EXPECT_EQ(memory.names().size(), 2u);
}

TEST(FormatRun, WithoutWriteALostOutputEndsTheRunSoon) {
  MemoryHost memory;
  for (const char* name : {"a.bas", "b.bas", "c.bas", "d.bas"}) memory.put_file(name, untidy);
  memory.refuse_standard_output(broken_pipe, "Broken pipe");
  FaultyHost host(memory);
  EXPECT_EQ(run_with(host, {"a.bas", "b.bas", "c.bas", "d.bas"}), 2);
  const auto& calls = host.calls();
  // Without -w, next_task stops once the output has failed. With one job the first file's result
  // is written before the second file is fetched, so exactly one file is opened; more jobs could
  // have opened others by then, and the count would not hold.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "open_read_at"), 1);
}

}  // namespace
}  // namespace velt

namespace velt {
namespace {

// Both PRINT lines lack their two blanks, so the line that gains them shows which range was
// applied.
constexpr const char* four_lines = "SUB A\r\nPRINT 1\r\nPRINT 2\r\nEND SUB\r\n";

TEST(FormatRun, LinesLayOutOnlyTheirRangesForEachWayOfReporting) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string output;
    std::string messages;
    std::string contents;  ///< of p.bas afterwards
  };
  const std::string second = "SUB A\r\n  PRINT 1\r\nPRINT 2\r\nEND SUB\r\n";
  const std::string third = "SUB A\r\nPRINT 1\r\n  PRINT 2\r\nEND SUB\r\n";
  const std::string usage = "Try 'veltfmt --help' for more information.\n";
  const Case cases[] = {
      {{"--lines=2:2", "p.bas"}, 0, second, "", four_lines},
      {{"--lines=3:9", "--lines=1:1", "p.bas"}, 0, third, "", four_lines},
      {{"--lines=2:3", "p.bas", "q.bas"},
       0,
       "SUB A\r\n  PRINT 1\r\n  PRINT 2\r\nEND SUB\r\nPRINT 0\r\nSUB B\r\n  PRINT 1\r\nEND SUB\r\n",
       "",
       four_lines},  // the ranges count in each file
      {{"-c", "--lines=2:2", "p.bas"}, 1, "p.bas\n", "", four_lines},
      {{"-c", "--lines=1:1", "--lines=4:9", "p.bas"}, 0, "", "", four_lines},
      {{"-d", "--lines=3:3", "p.bas"},
       0,
       "--- p.bas\n+++ p.bas\n@@ -1,4 +1,4 @@\n SUB A\r\n PRINT 1\r\n-PRINT 2\r\n+  PRINT 2\r\n"
       " END SUB\r\n",
       "",
       four_lines},
      {{"-w", "-l", "--lines=2:2", "p.bas"}, 0, "p.bas\n", "", second},
      {{"-w", "--lines=4:4", "p.bas"}, 0, "", "", four_lines},
      {{"--lines=2:2", "p.bas", "t"},
       2,
       "",
       "veltfmt: --lines takes files, not a directory: t\n" + usage,
       four_lines},
  };
  for (const Case& c : cases) {
    MemoryHost host;
    host.put_file("p.bas", four_lines);
    host.put_file("q.bas", "PRINT 0\r\nSUB B\r\nPRINT 1\r\nEND SUB\r\n");
    host.put_file("t/a.bas", untidy);
    const std::string what = c.arguments[0] + " " + c.arguments[1];
    EXPECT_EQ(run_with(host, c.arguments), c.status) << what;
    EXPECT_EQ(host.console(), c.output) << what;
    EXPECT_EQ(host.diagnostics(), c.messages) << what;
    EXPECT_EQ(host.contents("p.bas"), c.contents) << what;
    EXPECT_EQ(host.names().size(), 3u) << what;  // no temporary file left
  }
}

TEST(FormatRun, LinesOfStandardInput) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string output;
  };
  const Case cases[] = {
      {{"--lines=3:3"}, 0, "SUB A\r\nPRINT 1\r\n  PRINT 2\r\nEND SUB\r\n"},
      {{"--lines=1:1", "-"}, 0, four_lines},
      {{"-c", "--lines=2:4"}, 1, "<standard input>\n"},
      {{"-l", "--lines=4:4"}, 0, ""},
  };
  for (const Case& c : cases) {
    MemoryHost host;
    host.set_standard_input(four_lines);
    EXPECT_EQ(run_with(host, c.arguments), c.status) << c.arguments[0];
    EXPECT_EQ(host.console(), c.output) << c.arguments[0];
    EXPECT_EQ(host.diagnostics(), "") << c.arguments[0];
  }
}

TEST(FormatRun, ExcludedPathsAreLeftOutOfTreesAndNames) {
  struct Case {
    std::vector<std::string> arguments;
    std::string listed;
  };
  // A pattern without a slash matches at any depth, so `vendor` drops both folders of that name;
  // `/vendor` is tied to the top of the tree and leaves t/src/vendor in. Names given directly are
  // matched too: t/vendor/gone.bas does not exist, but being excluded it is not looked up and
  // causes no error.
  const Case cases[] = {
      {{"--exclude=vendor", "t"}, "t/a.bas\nt/src/gen.bi\nt/src/m.bas\n"},
      {{"--exclude=/vendor", "t"}, "t/a.bas\nt/src/gen.bi\nt/src/m.bas\nt/src/vendor/deep/w.bas\n"},
      {{"--exclude=src/*.bi", "--exclude=deep/", "t/"}, "t/a.bas\nt/src/m.bas\nt/vendor/v.bas\n"},
      {{"--exclude=vendor/deep", "t/src"}, "t/src/gen.bi\nt/src/m.bas\n"},  // from the root given
      {{"--exclude=**/*.bas", "t"}, "t/src/gen.bi\n"},
      {{"--exclude=vendor", "t/vendor/v.bas", "t/a.bas", "t/vendor/gone.bas"}, "t/a.bas\n"},
      {{"--exclude=t/src/*", "t/src/m.bas", "t/a.bas"}, "t/a.bas\n"},
      // As -l prints them: `./t/vendor` from `veltfmt -l .`.
      {{"--exclude=./t/vendor", "--exclude=./t/src/gen.bi", "."},
       "./t/a.bas\n./t/src/m.bas\n./t/src/vendor/deep/w.bas\n"},
  };
  for (const Case& c : cases) {
    MemoryHost host;
    for (const char* name :
         {"t/a.bas", "t/vendor/v.bas", "t/src/m.bas", "t/src/gen.bi", "t/src/vendor/deep/w.bas"}) {
      host.put_file(name, untidy);
    }
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.begin(), "-l");
    EXPECT_EQ(run_with(host, arguments), 0) << c.arguments[0];
    EXPECT_EQ(host.console(), c.listed) << c.arguments[0];
    EXPECT_EQ(host.diagnostics(), "") << c.arguments[0];
  }
}

TEST(FormatRun, AnExcludedDirectoryIsNeverOpenedNorItsFilesRewritten) {
  MemoryHost memory;
  memory.put_file("t/a.bas", untidy);
  memory.put_file("t/vendor/v.bas", untidy);
  memory.put_file("t/vendor/lib/w.bas", untidy);
  FaultyHost host(memory);
  EXPECT_EQ(run_with(host, {"-w", "--exclude=vendor", "t"}), 0);
  EXPECT_EQ(memory.contents("t/a.bas"), tidy);
  EXPECT_EQ(memory.contents("t/vendor/v.bas"), untidy);
  EXPECT_EQ(memory.contents("t/vendor/lib/w.bas"), untidy);
  // Unchanged contents alone would not show that the folder was skipped early, as its files could
  // have been walked and then dropped. No call to open a subdirectory means that the walk did not
  // enter vendor, nor vendor/lib below it.
  EXPECT_EQ(std::count_if(host.calls().begin(), host.calls().end(),
                          [](const std::string& call) {
                            return call.starts_with(host_op_name(HostOp::open_subdirectory));
                          }),
            0);
}

TEST(FormatRun, AnEditorConfigThatCannotBeUsedIsToldOnceAndTheOthersApply) {
  MemoryHost host;
  host.put_file("/p/.editorconfig", "root = true\n[*.bas]\nindent_size = 4\n");
  host.put_file("/p/q/.editorconfig", "[*.bas]\nnot a property\n");
  // A directory with the settings file's name: it exists but cannot be read as settings, which has
  // to be told apart from having no such file at all.
  host.put_directory("/p/q/r/.editorconfig");  // no regular file
  for (const char* name : {"/p/q/r/a.bas", "/p/q/r/b.bas", "/p/q/c.bas"}) {
    host.put_file(name, untidy);
  }
  EXPECT_EQ(run_with(host, {"-w", "/p/q/r/a.bas", "/p/q/r/b.bas", "/p/q/c.bas"}), 0);
  // Two files share the nearest folder and all three share /p/q, yet each message appears once, in
  // the order in which the search climbs from the first file. The indentation of 4 checked below
  // can only come from /p/.editorconfig, so the search goes on past settings that cannot be used.
  EXPECT_EQ(host.diagnostics(),
            "/p/q/r/.editorconfig: not a regular file; not used\n"
            "/p/q/.editorconfig:2: not a section, a property or a comment; left out\n");
  for (const char* name : {"/p/q/r/a.bas", "/p/q/r/b.bas", "/p/q/c.bas"}) {
    EXPECT_EQ(host.contents(name), "SUB A\r\n    PRINT 1\r\nEND SUB\r\n") << name;
  }
}

TEST(FormatRun, ARelativeNameTakesTheEditorConfigOfTheHostsCurrentFolder) {
  MemoryHost memory;
  // a.bas is named without a folder, so its settings are found only if the name is resolved
  // against the host's current folder, /memory. The bad third line is there to show how the
  // message names the file, and the valid line before it still applies.
  memory.put_file("/memory/.editorconfig", "[*.bas]\nindent_size = 4\nnot a property\n");
  memory.put_file("a.bas", untidy);
  EXPECT_EQ(run_with(memory, {"-w", "a.bas"}), 0);
  EXPECT_EQ(memory.contents("a.bas"), "SUB A\r\n    PRINT 1\r\nEND SUB\r\n");
  // Named as the file was: from the current folder.
  EXPECT_EQ(memory.diagnostics(),
            ".editorconfig:3: not a section, a property or a comment; left out\n");

  // Without a current folder, a relative name has no .editorconfig, and is laid out all the same.
  MemoryHost other;
  other.put_file("/memory/.editorconfig", "[*.bas]\nindent_size = 4\n");
  other.put_file("a.bas", untidy);
  FaultyHost host(other);
  // With the current folder unknown there is nowhere to look for settings, so the indentation
  // falls back from 4 to the default 2. That is not treated as an error: the status stays 0 and
  // nothing is reported.
  host.fail(HostOp::current_directory, 1, path_not_found);
  EXPECT_EQ(run_with(host, {"-w", "a.bas"}), 0);
  EXPECT_EQ(other.contents("a.bas"), tidy);
  EXPECT_EQ(other.diagnostics(), "");
}

}  // namespace
}  // namespace velt
