#include "veltfmt/batch_output.h"

#include <algorithm>
#include <utility>

#include "veltfmt/messages.h"
#include "veltfmt/standard_input.h"

namespace velt {
namespace {

/// Replacements wait until this many are written, or this many bytes, then go in place
/// together: few syncs for many files, and not too many temporary files at once.
constexpr std::size_t batch_files = 4096;
constexpr std::size_t batch_bytes = 256u << 20;
/// A batch keeps each directory of its files open: it goes in place before the directories
/// open at once come near the limit on open files, and at most this many.
constexpr std::size_t batch_directories = 768;

}  // namespace

/// Each file being done has its source and its new version open, each task waiting its
/// directory, and the walk one directory for each level it is in.
std::size_t batch_directories_for(std::size_t open_files, int jobs) {
  constexpr std::size_t kept_apart = 32;  // the standard streams, the walk, the libraries
  const std::size_t held_by_jobs = 4 * static_cast<std::size_t>(jobs);
  if (open_files <= kept_apart + held_by_jobs + 4) return 4;
  return std::min(batch_directories, open_files - kept_apart - held_by_jobs);
}

BatchOutput::BatchOutput(const Options& options, Host& host, int jobs, std::size_t open_files)
    : options_(options),
      host_(host),
      jobs_(jobs),
      batch_directories_limit_(batch_directories_for(open_files, jobs)) {}

void BatchOutput::take(const Task& task, Report report) {
  if (report.out_of_memory) {
    fail(report,
         task.kind == Task::Kind::standard_input ? standard_input_shown(options_) : task.file.path,
         out_of_memory_words);
  }
  tell_editor_config_problems(report);
  if (report.file && !seen_files_.first_time(*report.file)) {
    // Reached before, under this name or another: done and told where it came first.
    if (report.replacement) {
      (void)host_.remove_at(report.replacement->file.directory->handle(),
                            report.replacement->temporary);
    }
    return;
  }
  if (!options_.write) {
    emit(report);
    return;
  }
  if (report.replacement) {
    ++batch_replacements_;
    batch_bytes_ += report.replacement->read.size;
    batch_directories_.insert(report.replacement->file.directory.get());
  }
  batch_.push_back(std::move(report));
  if (batch_replacements_ >= batch_files || batch_bytes_ >= batch_bytes ||
      batch_directories_.size() >= batch_directories_limit_) {
    finish();
  }
}

void BatchOutput::finish() {
  std::vector<Replacement*> replacements;
  for (Report& report : batch_) {
    if (report.replacement) replacements.push_back(&*report.replacement);
  }
  const std::vector<std::string> directory_failures =
      replacements.empty() ? std::vector<std::string>{} : put_in_place(host_, replacements, jobs_);
  for (Report& report : batch_) {
    if (report.replacement && !report.replacement->failure.empty()) {
      fail(report, report.path, report.replacement->failure);
    } else if (report.replacement && options_.list) {
      report.output += listed_name(report.path, options_.null);
    }
    emit(report);
  }
  for (const std::string& failure : directory_failures) {
    host_.write_diagnostic(failure + "\n");
    status_ = status_error;
  }
  batch_.clear();
  batch_directories_.clear();
  batch_replacements_ = 0;
  batch_bytes_ = 0;
}

void BatchOutput::tell_editor_config_problems(Report& report) {
  std::string told;
  for (const EditorConfigProblem& problem : report.editor_config_problems) {
    if (!problems_told_.first_time(problem)) continue;
    told += problem_text(problem, shown_name(problem.file));
    told += '\n';
  }
  report.messages.insert(0, told);
}

void BatchOutput::emit(const Report& report) {
  if (!report.output.empty() && !output_failed_) {
    if (const int error = host_.write_standard_output(report.output); error != ok) {
      host_.write_diagnostic(standard_output_failure(host_, error));
      output_failed_ = true;
      status_ = status_error;
    }
  }
  if (!report.messages.empty()) host_.write_diagnostic(report.messages);
  status_ = std::max(status_, report.status);
}

}  // namespace velt
