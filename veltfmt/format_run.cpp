#include "veltfmt/format_run.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "veltfmt/batch_output.h"
#include "veltfmt/file_layout.h"
#include "veltfmt/layout_settings_merge.h"
#include "veltfmt/messages.h"
#include "veltfmt/options.h"
#include "veltfmt/ordered_jobs.h"
#include "veltfmt/report.h"
#include "veltfmt/standard_input.h"
#include "veltfmt/task_walk.h"

#ifndef VELT_VERSION
#define VELT_VERSION "unknown"
#endif

namespace velt {
namespace {

/// --lines counts the lines of one file, so it refuses a directory of many.
std::string lines_refusal(const Options& options, Host& host) {
  if (options.lines.empty()) return {};
  for (const std::string& path : options.paths) {
    EntryKind kind = EntryKind::other;
    if (path != "-" && host.kind_of(path, kind) == ok && kind == EntryKind::directory) {
      return "--lines takes files, not a directory: " + shown_name(path);
    }
  }
  return {};
}

std::string usage_error(std::string_view error) {
  return "veltfmt: " + std::string(error) + "\nTry 'veltfmt --help' for more information.\n";
}

/// The paths to format: standard input when none is given.
std::vector<std::string> paths_or_standard_input(std::vector<std::string> paths) {
  if (paths.empty()) paths.emplace_back("-");
  return paths;
}

class FormatRun {
 public:
  FormatRun(const Options& options, Host& host, JobCount jobs, std::size_t open_files)
      : options_(options),
        host_(host),
        jobs_(jobs),
        settings_(options_),
        tasks_(host, paths_or_standard_input(options.paths), options.excludes),
        files_(options_, settings_, jobs.most),
        output_(options_, host, jobs.most, open_files) {}

  int run() {
    run_in_order<Task, Report>(
        jobs_, [this](Task& task) { return next_task(task); },
        [this](int, Task& task) { return work(task); },
        [this](Task& task, Report& report) { output_.take(task, std::move(report)); });
    output_.finish();
    return output_.status();
  }

 private:
  // The tasks, on the calling thread: the paths in order, each directory walked as it comes.

  bool next_task(Task& task) {
    // Without -w nothing is left to do once the output is lost.
    if (output_.failed() && !options_.write) return false;
    return tasks_.next(task);
  }

  // The work on one task, on any thread.

  Report work(const Task& task) {
    Report report;
    report.path = task.file.path;
    try {
      Host& host = host_;  // shared by every thread: it keeps no state of its own
      switch (task.kind) {
        case Task::Kind::failure:
          report.messages = task.message;
          report.status = status_error;
          break;
        case Task::Kind::note: report.messages = task.message; break;
        case Task::Kind::standard_input:
          format_standard_input(options_, settings_, host, report);
          break;
        case Task::Kind::file: files_.format_file(host, task.file, report); break;
      }
    } catch (const std::bad_alloc&) {
      // What the file's work had made is freed on the way here, its new version removed with
      // it: the other files may well fit.
      report = Report{};
      found_no_memory(report);
    }
    return report;
  }

  Options options_;
  Host& host_;
  const JobCount jobs_;
  LayoutSettingsMerge settings_;
  TaskWalk tasks_;
  FileLayout files_;
  BatchOutput output_;  ///< of the results taken
};

}  // namespace

int run_veltfmt(std::span<const std::string> arguments, Host& host, int processors,
                std::size_t open_files, LanguageServer language_server) {
  const ParsedCommandLine parsed = parse_command_line(arguments);
  if (!parsed.error.empty()) {
    host.write_diagnostic(usage_error(parsed.error));
    return status_error;
  }
  if (parsed.options.help || parsed.options.version) {
    const std::string text = parsed.options.help ? veltfmt_help() : "veltfmt " VELT_VERSION "\n";
    const int error = host.write_standard_output(text);
    if (error == ok) return 0;
    host.write_diagnostic(standard_output_failure(host, error));
    return status_error;
  }
  if (parsed.options.lsp) {
    if (language_server != nullptr) return language_server(host);
    host.write_diagnostic(usage_error("this build has no language server"));
    return status_error;
  }
  if (const std::string refusal = lines_refusal(parsed.options, host); !refusal.empty()) {
    host.write_diagnostic(usage_error(refusal));
    return status_error;
  }
  // A person who typed `veltfmt` alone learns why nothing happens yet.
  if (parsed.options.paths.empty() && host.standard_input_is_terminal()) {
    host.write_diagnostic(typed_input_note());
  }
  // Without -j, as many jobs as processors at most, each started once the work pays for it.
  const JobCount jobs = parsed.options.jobs > 0 ? JobCount{parsed.options.jobs, false}
                                                : JobCount{std::max(1, processors), true};
  FormatRun run(parsed.options, host, jobs, open_files);
  return run.run();
}

}  // namespace velt
