#pragma once
// The results of a run, on the calling thread, in the order of the tasks: printed as they
// come, or with -w gathered in batches whose new versions take their files' places together.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"
#include "settings/layout_resolution.h"
#include "veltfmt/files_once.h"
#include "veltfmt/options.h"
#include "veltfmt/report.h"
#include "veltfmt/task_walk.h"

namespace velt {

/// How many directories a batch may hold open when the process may have `open_files` open at
/// once and `jobs` jobs hold some too.
std::size_t batch_directories_for(std::size_t open_files, int jobs);

/// Takes the report of each task in order: a file reached before is dropped (its new version
/// removed), the others printed to standard output and standard error, with -w once their
/// batch is in place (what -l prints comes then). A batch goes in place when it holds 4,096 new
/// versions, 256 MB of files replaced, or as many directories as the open files allow.
class BatchOutput {
 public:
  /// `options` must outlive the output; `jobs` do the replacing too.
  BatchOutput(const Options& options, Host& host, int jobs, std::size_t open_files);

  void take(const Task& task, Report report);
  /// Puts the batch taken so far in place and prints it.
  void finish();
  /// Whether standard output refused what it was given: nothing more goes to it.
  bool failed() const { return output_failed_; }
  /// The worst status of the reports printed so far.
  int status() const { return status_; }

 private:
  void emit(const Report& report);
  /// Puts in front of the report's messages its .editorconfig problems not told before.
  void tell_editor_config_problems(Report& report);

  const Options& options_;
  Host& host_;
  const int jobs_;
  SeenFiles seen_files_;
  ProblemsTold problems_told_;  ///< each once in the run, however many files it concerns
  std::vector<Report> batch_;
  const std::size_t batch_directories_limit_;
  std::set<const OpenDirectory*> batch_directories_;  ///< those the batch holds open
  std::size_t batch_replacements_ = 0;
  std::uint64_t batch_bytes_ = 0;
  bool output_failed_ = false;
  int status_ = 0;
};

}  // namespace velt
