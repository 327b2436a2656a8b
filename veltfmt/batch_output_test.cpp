/*
 * Feeds hand-made reports to a BatchOutput over an in-memory host and compares what reaches
 * standard output, standard error and the final status. Without the write option a report is
 * printed as soon as it is taken; with it, the report waits for finish. No report here carries a
 * replacement, so putting files in place is not exercised.
 */
#include "veltfmt/batch_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/memory_host.h"

namespace velt {
namespace {

Task file_task(std::string path) { return Task{Task::Kind::file, {nullptr, {}, path}, {}}; }

Report report_of(std::string output, std::string messages, int status, std::uint64_t file = 0) {
  Report report;
  report.output = std::move(output);
  report.messages = std::move(messages);
  report.status = status;
  // Two reports with the same nonzero `file` are the same file to the output. With 0 the report
  // has no identity and is never dropped as seen before.
  if (file != 0) report.file = FileIdentity{1, file, 10, 0, 0, 1};
  return report;
}

TEST(BatchOutput, PrintsEachFileOnceInTheOrderTakenWithTheWorstStatus) {
  MemoryHost host;
  const Options options;
  BatchOutput output(options, host, 4, 1024);
  output.take(file_task("a.bas"), report_of("a\n", "a.bas:1: note\n", 0, 7));
  output.take(file_task("b.bas"), report_of("b\n", "", status_error, 8));
  // Another name but the identity of a.bas, so neither its output nor its message appears again.
  output.take(file_task("again.bas"), report_of("a\n", "a.bas:1: note\n", 0, 7));
  output.take(file_task("c.bas"), report_of("c\n", "", status_changes));
  EXPECT_EQ(host.console(), "a\nb\nc\n");
  EXPECT_EQ(host.diagnostics(), "a.bas:1: note\n");
  output.finish();
  EXPECT_EQ(output.status(), status_error);
  EXPECT_FALSE(output.failed());
}

TEST(BatchOutput, EachEditorConfigProblemIsToldOnceBeforeTheMessagesOfTheFirstFileItConcerns) {
  MemoryHost host;
  const Options options;
  BatchOutput output(options, host, 4, 1024);
  const EditorConfigProblem bad_value{"p/.editorconfig", 3, "indent_size = x is not ...; 2 used"};
  const EditorConfigProblem big{"p/q\n/.editorconfig", 0, "larger than 1 MB; not used"};
  Report first = report_of("", "p/a.bas:1: note\n", 0);
  first.editor_config_problems = {bad_value};
  Report second = report_of("", "", 0);
  second.editor_config_problems = {big, bad_value};
  output.take(file_task("p/a.bas"), first);
  output.take(file_task("p/q/b.bas"), second);
  output.take(file_task("p/q/c.bas"), second);
  EXPECT_EQ(host.diagnostics(),
            "p/.editorconfig:3: indent_size = x is not ...; 2 used\n"
            "p/a.bas:1: note\n"
            "\"p/q\\n/.editorconfig\": larger than 1 MB; not used\n");
  EXPECT_EQ(output.status(), 0);
}

TEST(BatchOutput, ATaskThatFoundNoMemoryIsToldByItsName) {
  MemoryHost host;
  Options options;
  options.stdin_filename = "in.bas";
  BatchOutput output(options, host, 1, 1024);
  Report report;
  found_no_memory(report);
  // This task has no path, so the name told comes from stdin_filename.
  output.take(Task{Task::Kind::standard_input, {}, {}}, report);
  output.take(file_task("a.bas"), report);
  EXPECT_EQ(host.diagnostics(),
            "in.bas: not changed: out of memory\na.bas: not changed: out of memory\n");
  EXPECT_EQ(output.status(), status_error);
}

TEST(BatchOutput, AStandardOutputThatRefusesIsToldOnceAndGivenNoMore) {
  MemoryHost host;
  host.refuse_standard_output(access_denied, "Bad file descriptor");
  const Options options;
  BatchOutput output(options, host, 1, 1024);
  output.take(file_task("a.bas"), report_of("a\n", "", 0));
  EXPECT_TRUE(output.failed());
  // Its output is withheld, but its message still goes to standard error.
  output.take(file_task("b.bas"), report_of("b\n", "b.bas:2: note\n", 0));
  EXPECT_EQ(host.console(), "");
  EXPECT_EQ(host.diagnostics(), "veltfmt: standard output: Bad file descriptor\nb.bas:2: note\n");
  EXPECT_EQ(output.status(), status_error);
}

TEST(BatchOutput, WithWriteWhatIsTakenIsPrintedWithItsBatch) {
  MemoryHost host;
  Options options;
  options.write = true;
  BatchOutput output(options, host, 1, 1024);
  output.take(file_task("a.bas"), report_of("", "a.bas:1: note\n", 0));
  EXPECT_EQ(host.diagnostics(), "");
  output.finish();
  EXPECT_EQ(host.diagnostics(), "a.bas:1: note\n");
}

TEST(BatchOutput, ABatchHoldsOpenTheDirectoriesTheOpenFilesLeave) {
  struct Case {
    std::size_t open_files;
    int jobs;
    std::size_t directories;
  };
  // 32 files are set aside and 4 for each job: 1024 with 64 jobs leaves 1024 - 32 - 256 = 736, and
  // 256 with 4 jobs leaves 208. 100 with 16 jobs is just 32 + 64 + 4, which still gives the least,
  // 4; large results are capped at 768.
  const Case cases[] = {
      {1024, 1, 768}, {1024, 64, 736}, {256, 4, 208},
      {100, 16, 4},   {20, 1, 4},      {1 << 20, 1024, 768},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(batch_directories_for(test.open_files, test.jobs), test.directories)
        << test.open_files << " files, " << test.jobs << " jobs";
  }
}

}  // namespace
}  // namespace velt
