#include "veltfmt/format_run.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "format/format_source.h"
#include "replace/paths.h"
#include "veltfmt/editor_config.h"
#include "veltfmt/exclusion.h"
#include "veltfmt/files_once.h"
#include "veltfmt/helper_threads.h"
#include "veltfmt/messages.h"
#include "veltfmt/options.h"
#include "veltfmt/ordered_jobs.h"
#include "veltfmt/replacement.h"
#include "veltfmt/thread_support.h"
#include "veltfmt/tree_walk.h"
#include "veltfmt/unified_diff.h"

#ifndef VELT_VERSION
#define VELT_VERSION "unknown"
#endif

namespace velt {
namespace {

constexpr int status_changes = 1;
constexpr int status_error = 2;
constexpr std::string_view standard_input_name = "<standard input>";
constexpr std::string_view out_of_memory = "not changed: out of memory";
/// Replacements wait until this many are written, or this many bytes, then go in place
/// together: few syncs for many files, and not too many temporary files at once.
constexpr std::size_t batch_files = 4096;
constexpr std::size_t batch_bytes = 256u << 20;
/// A batch keeps each directory of its files open: it goes in place before the directories
/// open at once come near the limit on open files, and at most this many.
constexpr std::size_t batch_directories = 768;

/// How many directories a batch may hold open beside what the jobs hold: each file being done
/// has its source and its new version open, each task waiting its directory, and the walk one
/// directory for each level it is in.
std::size_t batch_directories_for(std::size_t open_files, int jobs) {
  constexpr std::size_t kept_apart = 32;  // the standard streams, the walk, the libraries
  const std::size_t held_by_jobs = 4 * static_cast<std::size_t>(jobs);
  if (open_files <= kept_apart + held_by_jobs + 4) return 4;
  return std::min(batch_directories, open_files - kept_apart - held_by_jobs);
}

/// Something to format, or a name that led to nothing to format.
struct Task {
  enum class Kind { file, standard_input, failure, note } kind = Kind::file;
  FileInTree file;      ///< for `file`; for `failure` and `note`, only its path
  std::string message;  ///< for `failure` and `note`: the whole message
};

/// What the work on one task came to.
struct Report {
  std::string output;    ///< for standard output
  std::string messages;  ///< for standard error, whole lines
  int status = 0;
  /// With -w: the new version, written and waiting to take the file's place.
  std::optional<Replacement> replacement;
  std::string path;  ///< the name as given or found, for what -l prints after the rename
  std::optional<FileIdentity> file;  ///< what the path led to, for telling a file reached twice
  bool out_of_memory = false;        ///< the work found no memory; the message is still to be made
};

/// The pieces a file is read, formatted and written in: large enough that the system is asked
/// seldom, small enough to stay in the processor's cache between the steps.
constexpr std::size_t piece_size = 256 * 1024;
/// From this size on, a file is formatted on threads of its own while it is read and written,
/// in pieces large enough to share among them.
constexpr std::uint64_t large_file = 4 << 20;
constexpr std::size_t large_piece_size = 2 << 20;
/// With -w, the bytes found unchanged so far are kept up to this many, in case a change comes:
/// an unchanged file that small is never written. Past it they go to the new version.
constexpr std::size_t unchanged_kept_limit = 8 << 20;

/// Reads a file a piece at a time, into buffers that are never cleared first and never sized
/// by the file: a file of any size takes the same few pieces of memory. Each piece takes the
/// place of the one before it (for large pieces, of the one three pieces before). While asked
/// to keep them, it also holds a copy of the bytes read that its caller has not let go of:
/// those the layout has not reached yet, and those it matched that a change may still need.
class PieceReader {
 public:
  /// `size_hint` is what the file's size was: a file that has not grown is read to its end
  /// without a last read to find the end.
  PieceReader(Host& host, Handle handle, std::uint64_t size_hint)
      : host_(host),
        handle_(handle),
        size_hint_(size_hint),
        room_(static_cast<std::size_t>(std::min<std::uint64_t>(size_hint + 1, piece_size))) {}

  /// Pieces of `size` bytes from the next on; taking turns between three buffers, so that the
  /// two pieces before stay as they are while the next is read.
  void read_large_pieces(std::size_t size) {
    first_ = std::move(turns_[0]);  // the piece read before may still be formatted
    room_ = size;
    turns_used_ = std::size(turns_);
    turn_ = 0;
  }
  /// Reads the next piece into `piece`, empty at the end of the file; returns the host's error.
  /// A read that gave less than it was asked for, and left the file at its size, was at the
  /// end of the file: it is not asked again to say so. (A file that grew after that is a file
  /// changed during the run, which is found before its new version would take its place.)
  int next(std::string_view& piece) {
    piece = {};
    if (at_end_) return ok;
    if (total_ != 0 && turns_used_ == 1 && room_ < piece_size) {
      // The file grew past what its size promised: whole pieces from now on.
      room_ = piece_size;
      turns_[0].reset();
    }
    char* const into = next_buffer();
    std::size_t filled = 0;
    int error = ok;
    while (filled < room_ && !at_end_ && error == ok) {
      const std::size_t asked = room_ - filled;
      std::size_t got = 0;
      error = host_.read(handle_, std::span(into + filled, asked), got);
      filled += got;
      total_ += got;
      at_end_ = got == 0 || (got < asked && total_ == size_hint_);
    }
    piece = {into, filled};
    if (keeping_) kept_.append(piece);
    return error;
  }
  /// The bytes read and kept, from the first not let go of.
  std::string_view kept() const { return std::string_view(kept_).substr(forgotten_); }
  /// Lets go of the first `count` bytes kept.
  void forget_kept(std::size_t count) {
    forgotten_ += count;
    // Moved down only once the bytes let go of outweigh those kept: each byte moves about once.
    if (forgotten_ > kept_.size() - forgotten_) {
      kept_.erase(0, forgotten_);
      forgotten_ = 0;
    }
  }
  /// Keeps nothing from now on.
  void let_go() {
    keeping_ = false;
    std::string().swap(kept_);
    forgotten_ = 0;
  }

 private:
  char* next_buffer() {
    std::unique_ptr<char[]>& buffer = turns_[turn_];
    turn_ = (turn_ + 1) % turns_used_;
    if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(room_);
    return buffer.get();
  }

  Host& host_;
  Handle handle_;
  std::uint64_t size_hint_;
  std::size_t room_;  ///< the size of each piece
  std::unique_ptr<char[]> turns_[3];
  std::unique_ptr<char[]> first_;  ///< with large pieces, the piece read before them
  std::size_t turns_used_ = 1;     ///< three for large pieces, else one
  std::size_t turn_ = 0;
  std::string kept_;
  std::size_t forgotten_ = 0;  ///< bytes at the start of `kept_` let go of
  std::uint64_t total_ = 0;    ///< bytes read
  bool keeping_ = true;
  bool at_end_ = false;
};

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

class FormatRun {
 public:
  FormatRun(const Options& options, Host& host, int jobs, std::size_t open_files)
      : options_(options),
        host_(host),
        jobs_(jobs),
        batch_directories_limit_(batch_directories_for(open_files, jobs)) {
    if (options_.paths.empty()) options_.paths.emplace_back("-");
  }

  int run() {
    run_in_order<Task, Report>(
        jobs_, [this](Task& task) { return next_task(task); },
        [this](int, Task& task) { return work(task); },
        [this](Task& task, Report& report) { take(task, std::move(report)); });
    put_batch_in_place();
    return status_;
  }

 private:
  // The tasks, on the calling thread: the paths in order, each directory walked as it comes.

  bool next_task(Task& task) {
    // Without -w nothing is left to do once the output is lost.
    if (output_failed_ && !options_.write) return false;
    while (true) {
      if (walk_) {
        WalkItem item;
        if (walk_->next(item)) {
          task = task_for(std::move(item));
          return true;
        }
        walk_.reset();
      }
      if (next_path_ == options_.paths.size()) return false;
      const std::string& path = options_.paths[next_path_++];
      if (path == "-") {
        task = Task{Task::Kind::standard_input, {}, {}};
        return true;
      }
      EntryKind kind = EntryKind::other;
      const int kind_error = host_.kind_of(path, kind);
      if (kind != EntryKind::directory && named_file_excluded(path)) continue;
      if (const int error = kind_error; error != ok) {
        task = failed_task(path, shown_name(path) + ": " + describe_error(host_, error) + "\n");
        return true;
      }
      if (kind == EntryKind::directory) {
        walk_.emplace(host_, path, options_.excludes);
        continue;
      }
      if (kind != EntryKind::file) {
        task = failed_task(path, shown_name(path) + ": not a regular file\n");
        return true;
      }
      task = task_for_named_file(path);
      return true;
    }
  }

  /// A named file is matched by its path as given, with the separators of this system.
  bool named_file_excluded(std::string path) const {
    if (options_.excludes.empty()) return false;
    if (backslash_separates) std::replace(path.begin(), path.end(), '\\', '/');
    return excluded_by_any(options_.excludes, path, false);
  }

  static Task failed_task(std::string path, std::string message) {
    return Task{Task::Kind::failure, {nullptr, {}, std::move(path)}, std::move(message)};
  }

  Task task_for(WalkItem item) {
    switch (item.kind) {
      case WalkItem::Kind::program: return Task{Task::Kind::file, std::move(item.file), {}};
      case WalkItem::Kind::link_passed: {
        std::string note = shown_name(item.file.path) +
                           ": a symbolic link; passed over (name its file to format it)\n";
        return Task{Task::Kind::note, std::move(item.file), std::move(note)};
      }
      case WalkItem::Kind::unlisted: break;
    }
    std::string message = shown_name(item.file.path) +
                          ": cannot list the directory: " + describe_error(host_, item.error) +
                          "\n";
    return failed_task(std::move(item.file.path), std::move(message));
  }

  /// A file named on the command line: a symbolic link is followed to its file, whose
  /// directory is then opened, so that its new version goes beside it and the link stays.
  Task task_for_named_file(const std::string& path) {
    std::string target;
    if (const int error = host_.resolve_links(path, target); error != ok) {
      return failed_task(
          path, shown_name(path) + ": cannot be followed: " + describe_error(host_, error) + "\n");
    }
    PathParts parts = parts_of_path(target);
    int error = ok;
    SharedDirectory directory = open_shared_directory(host_, parts.directory, error);
    if (!directory) {
      return failed_task(path, shown_name(path) + ": cannot open its directory: " +
                                   describe_error(host_, error) + "\n");
    }
    return Task{Task::Kind::file, {std::move(directory), std::move(parts.name), path}, {}};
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
        case Task::Kind::standard_input: format_standard_input(host, report); break;
        case Task::Kind::file: format_file(host, task.file, report); break;
      }
    } catch (const std::bad_alloc&) {
      // What the file's work had made is freed on the way here, its new version removed with
      // it: the other files may well fit.
      report = Report{};
      found_no_memory(report);
    }
    return report;
  }

  /// Marks `report` as that of a task that found no memory, asking for none: its message is
  /// made at its turn, on the calling thread, where the memory may be back.
  static void found_no_memory(Report& report) {
    report.status = status_error;
    report.out_of_memory = true;
  }

  static void fail(Report& report, std::string_view name, std::string_view why) {
    report.messages += shown_name(name) + ": " + std::string(why) + "\n";
    report.status = status_error;
  }

  /// Whether the command line gives every layout option, so that no .editorconfig counts.
  bool command_line_gives_all() const {
    return options_.indentation && options_.labels && options_.continuation &&
           options_.separators && options_.flat_procedures;
  }

  /// Whether the command line gives the option of the .editorconfig property `property`.
  bool command_line_gives(std::string_view property) const {
    if (property == "veltfmt_labels") return options_.labels.has_value();
    if (property == "veltfmt_continuation") return options_.continuation.has_value();
    if (property == "veltfmt_separators") return options_.separators;
    return property == "veltfmt_flat_procedures" && options_.flat_procedures;
  }

  /// Notes the properties of `lookup` that count for `name` and whose value is none they take.
  void note_unknown_values(std::string_view name, const EditorConfig::Lookup& lookup,
                           Report& report) const {
    for (const UnknownValue& unknown : lookup.unknown_values) {
      if (command_line_gives(unknown.property)) continue;
      report.messages += shown_name(name) + ": .editorconfig: " + unknown.property + " = " +
                         unknown.value + " is not " + std::string(unknown.valid) + "; " +
                         std::string(unknown.fallback) + " used\n";
    }
  }

  /// The layout options for the file `lookup_name` (none: standard input without a name): each
  /// from the command line, else from .editorconfig, else the default.
  std::optional<FormatOptions> format_options(Host& host,
                                              const std::optional<std::string>& lookup_name,
                                              std::string_view name, Report& report) {
    EditorConfig::Lookup lookup;
    if (lookup_name && !command_line_gives_all()) {
      lookup = editor_config_.look_up(host, *lookup_name);
      // A file that cannot be used, or a line of one, is told once in the run; the rest apply.
      for (const std::string& problem : lookup.problems) report.messages += problem + "\n";
      note_unknown_values(name, lookup, report);
    }
    const Indentation indentation =
        options_.indentation.value_or(lookup.indentation.value_or(Indentation{}));
    FormatOptions format;
    format.indent = indentation.size;
    format.tabs = indentation.tabs;
    format.labels = options_.labels.value_or(lookup.labels.value_or(format.labels));
    format.continuation =
        options_.continuation.value_or(lookup.continuation.value_or(format.continuation));
    format.separators = options_.separators || lookup.separators.value_or(false);
    format.flat_procedures = options_.flat_procedures || lookup.flat_procedures.value_or(false);
    return format;
  }

  /// Formats `text`; false when it is left as it is: binary (`result.binary`, for the caller
  /// to report), or warnings under --strict, with the reason in `report`.
  bool format_text(std::string_view name, std::string_view text, const FormatOptions& format,
                   FormatResult& result, Report& report) {
    result = options_.lines.empty() ? format_source(text, format)
                                    : format_lines(text, format, options_.lines);
    if (result.binary) return false;
    return report_warnings(name, result.warnings, report);
  }

  /// A binary file, such as a program saved in QuickBASIC's binary form, is no program: a tree
  /// may well hold some, so it is passed over with a note, not taken for an error.
  static void pass_over_binary(std::string_view name, Report& report) {
    report.output.clear();
    report.messages += shown_name(name) + ": binary file, skipped\n";
  }

  /// Reports the structure warnings of `name`; false when they are errors (--strict), which
  /// leave it as it is.
  bool report_warnings(std::string_view name, const std::vector<FormatWarning>& warnings,
                       Report& report) {
    for (const FormatWarning& warning : warnings) {
      report.messages +=
          shown_name(name) + ":" + std::to_string(warning.line) + ": " + warning.message + "\n";
    }
    if (options_.strict && !warnings.empty()) {
      fail(report, name, "not changed: its structure warnings are errors under --strict");
      return false;
    }
    return true;
  }

  /// What -l, -c and -d print for a text that changes, or for the default, the result.
  void describe_change(std::string_view name, std::string_view text, const FormatResult& result,
                       Report& report) {
    const bool changes = result.text != text;
    if (!options_.write && !options_.list && !options_.diff) report.output += result.text;
    if (!changes) return;
    if (options_.list && !options_.write) report.output += listed_name(name, options_.null);
    if (options_.check) report.status = std::max(report.status, status_changes);
    if (options_.diff) report.output += unified_diff(name, text, result.text, result.origin);
  }

  std::string standard_input_shown() const {
    return options_.stdin_filename.value_or(std::string(standard_input_name));
  }

  void format_standard_input(Host& host, Report& report) {
    const std::string name = standard_input_shown();
    std::string text;
    if (const int error = host.read_standard_input(text); error != ok) {
      fail(report, name, "cannot read: " + describe_error(host, error));
      return;
    }
    const bool prints_result = !options_.list && !options_.diff;
    // An editor's buffer is never emptied: what could not be formatted comes back as it was.
    const auto give_back = [&] {
      if (prints_result) report.output = std::move(text);
    };
    try {
      const auto format = format_options(host, options_.stdin_filename, name, report);
      FormatResult result;
      if (!format || !format_text(name, text, *format, result, report)) {
        // A filter's caller learns from the status that nothing was laid out.
        if (result.binary) fail(report, name, "binary file, not changed");
        give_back();
        return;
      }
      describe_change(name, text, result, report);
    } catch (const std::bad_alloc&) {
      report = Report{};
      found_no_memory(report);
      give_back();
    }
  }

  void format_file(Host& host, const FileInTree& file, Report& report) {
    const FilesInHand::Claim claim = claim_file(host, file, report);
    Handle source = no_handle;
    if (const int error =
            host.open_read_at(file.directory->handle(), file.name, Links::not_followed, source);
        error != ok) {
      fail(report, file.path, "cannot read: " + describe_error(host, error));
      return;
    }
    // Closed also when a failure to find memory unwinds through here; only read, nothing of
    // it can be lost.
    struct Closer {
      Host& host;
      Handle handle;
      ~Closer() {
        try {
          (void)host.close(handle);
        } catch (...) {  // a host that found no memory for its books: a destructor must not throw
        }
      }
    } closer{host, source};
    format_open_file(host, file, source, report);
  }

  /// With jobs at once, a job that has a file keeps another from opening it (Windows) or
  /// locking it (-w): the second job to reach the file waits for the first.
  FilesInHand::Claim claim_file(Host& host, const FileInTree& file, Report& report) {
    FileIdentity identity;
    if (!VELT_HAS_THREADS || jobs_ == 1 ||
        host.identify_at(file.directory->handle(), file.name, Links::not_followed, identity) !=
            ok) {
      return {};
    }
    report.file = identity;
    return files_in_hand_.claim(identity);
  }

  void format_open_file(Host& host, const FileInTree& file, Handle source, Report& report) {
    const std::string& path = file.path;
    if (options_.write) {
      // As velt does: no two runs rewrite a file at once.
      if (const int error = host.lock(source); error != ok) {
        fail(report, path,
             error == sharing_violation ? "being rewritten by another program; left as it is"
                                        : "cannot be locked: " + describe_error(host, error));
        return;
      }
    }
    FileIdentity read;
    std::string_view piece;
    int error = host.identify(source, read);
    if (error == ok && !report.file) report.file = read;
    PieceReader reader(host, source, read.size);
    if (error == ok) error = reader.next(piece);
    if (error != ok) {
      fail(report, path, "cannot read: " + describe_error(host, error));
      return;
    }
    const auto format = format_options(host, path, path, report);
    if (!format) return;
    if (options_.diff || !options_.lines.empty()) {
      format_whole(file, source, read, reader, piece, *format, report);
    } else {
      format_in_pieces(host, file, source, read, reader, piece, *format, report);
    }
  }

  /// Formats the file read by `reader`, whose first piece is `piece`, from its whole text: for
  /// the diff, which needs both versions whole, and for --lines, whose ranges the layout of the
  /// whole text decides.
  void format_whole(const FileInTree& file, Handle source, const FileIdentity& read,
                    PieceReader& reader, std::string_view piece, const FormatOptions& format,
                    Report& report) {
    const std::string& path = file.path;
    while (!piece.empty()) {
      if (const int error = reader.next(piece); error != ok) {
        fail(report, path, "cannot read: " + describe_error(host_, error));
        return;
      }
    }
    const std::string_view text = reader.kept();
    FormatResult result;
    if (!format_text(path, text, format, result, report)) {
      if (result.binary) pass_over_binary(path, report);
      return;
    }
    describe_change(path, text, result, report);
    if (options_.write && result.text != text) {
      write_new_version(file, source, read, result.text, report);
    }
  }

  /// Writes `text` as the new version of `file`, to take its place with the batch.
  void write_new_version(const FileInTree& file, Handle source, const FileIdentity& read,
                         std::string_view text, Report& report) {
    NewVersion new_version(host_);
    std::string refusal = new_version.begin(file, source, read);
    if (refusal.empty()) refusal = new_version.write(text);
    Replacement replacement;
    if (refusal.empty()) refusal = new_version.finish(replacement);
    if (!refusal.empty()) {
      fail(report, file.path, refusal);
      return;
    }
    report.replacement = std::move(replacement);
  }

  /// Formats the file open on `source` (identity `read`) a piece at a time, as `reader` gives
  /// them from `piece` on, and passes the layout on as it comes: to standard output by
  /// default; else it is compared with the file as it comes, and from the first change on
  /// written to the new version with -w. What is held for the comparison does not grow with
  /// the file: the bytes read that the layout has not reached yet (what the formatter holds
  /// back), and with -w those it matched, which a change must write first, up to
  /// `unchanged_kept_limit`. Past that the new version is begun all the same and they go to
  /// it; should the file turn out unchanged, that new version is dropped. So a file that does
  /// not change is never rewritten, and one of any size is formatted in the same memory. A
  /// large file is formatted on threads of its own (with -j above 1), while this one reads and
  /// writes.
  void format_in_pieces(Host& host, const FileInTree& file, Handle source, const FileIdentity& read,
                        PieceReader& reader, std::string_view piece, const FormatOptions& format,
                        Report& report) {
    const std::string& path = file.path;
    const bool prints = !options_.write && !options_.list;
    if (prints) reader.let_go();
    NewVersion new_version(host);
    std::string refusal;  // why the new version cannot be written, for -w
    bool changed = false;
    bool begun = false;    // the new version is begun: the bytes matched went to it
    std::size_t same = 0;  // bytes kept at the start that the layout matched: the file's own
    const auto pass_on = [&](std::string_view bytes) {
      if (options_.write && refusal.empty()) refusal = new_version.write(bytes);
    };
    const auto begin_new_version = [&] {
      begun = true;
      refusal = new_version.begin(file, source, read);
      pass_on(reader.kept().substr(0, same));
      reader.forget_kept(same);
      same = 0;
    };
    const auto begin_change = [&] {
      changed = true;
      if (options_.write && !begun) begin_new_version();
      reader.let_go();
    };
    const auto let_go_of_matched = [&] {
      if (options_.write && !begun && same < unchanged_kept_limit) return;
      if (options_.write && !begun) begin_new_version();
      reader.forget_kept(same);
      same = 0;
    };
    const auto take_layout = [&](std::string& out) {
      if (prints) {
        if (&out != &report.output) report.output += out;
      } else if (!changed && reader.kept().size() - same >= out.size() &&
                 reader.kept().compare(same, out.size(), out) == 0) {
        if (begun) pass_on(out);
        same += out.size();
        let_go_of_matched();
      } else {
        if (!changed) begin_change();
        pass_on(out);
      }
      if (&out != &report.output) out.clear();
    };
    Formatted formatted;
    if (VELT_HAS_THREADS && jobs_ > 1 && read.size >= large_file) {
      formatted = format_on_threads(reader, piece, format, take_layout);
    } else {
      std::string layout;
      formatted = format_here(reader, piece, format, prints ? report.output : layout, take_layout);
    }
    if (formatted.read_error != ok) {
      report.output.clear();
      fail(report, path, "cannot read: " + describe_error(host, formatted.read_error));
      return;
    }
    if (formatted.binary) {
      pass_over_binary(path, report);
      return;
    }
    if (!changed && same != reader.kept().size()) begin_change();  // the layout ends sooner
    if (!report_warnings(path, formatted.warnings, report)) {
      report.output.clear();
      return;
    }
    if (!changed) return;  // a new version begun is dropped with `new_version`
    if (options_.list && !options_.write) report.output += listed_name(path, options_.null);
    if (options_.check) report.status = std::max(report.status, status_changes);
    if (!options_.write) return;
    Replacement replacement;
    if (refusal.empty()) refusal = new_version.finish(replacement);
    if (!refusal.empty()) {
      fail(report, path, refusal);
      return;
    }
    report.replacement = std::move(replacement);
  }

  /// What formatting a file in pieces came to.
  struct Formatted {
    int read_error = ok;
    bool binary = false;
    std::vector<FormatWarning> warnings;
  };
  using LayoutTaker = std::function<void(std::string& layout)>;

  /// Formats the pieces `reader` gives, from `piece` on, on this thread, each into `out`, which
  /// `take_layout` takes.
  static Formatted format_here(PieceReader& reader, std::string_view piece,
                               const FormatOptions& format, std::string& out,
                               const LayoutTaker& take_layout) {
    Formatted formatted;
    SourceFormatter formatter(format, false);
    while (!piece.empty()) {
      formatter.feed(piece, out);
      if (formatter.binary()) {
        formatted.binary = true;
        return formatted;
      }
      take_layout(out);
      formatted.read_error = reader.next(piece);
      if (formatted.read_error != ok) return formatted;
    }
    formatter.finish(out);
    take_layout(out);
    formatted.warnings = formatter.take_warnings();
    return formatted;
  }

  /// Formats as format_here does, but on other threads: one formats each piece (with helpers
  /// for the parts of it) while this one takes the layout of the piece before and reads the
  /// next.
  Formatted format_on_threads(PieceReader& reader, std::string_view piece,
                              const FormatOptions& format, const LayoutTaker& take_layout) {
#if VELT_HAS_THREADS
    // One large file at a time gets the helpers; another meanwhile is formatted on one thread.
    const bool helped = large_files_.fetch_add(1) == 0;
    struct Done {
      std::atomic<int>& count;
      ~Done() { --count; }
    } done{large_files_};
    Formatted formatted;
    std::optional<HelperThreads> helpers;
    if (helped) helpers.emplace(static_cast<std::size_t>(jobs_));
    SourceFormatter formatter(format, false,
                              helpers ? helpers->runner() : SourceFormatter::TaskRunner{});
    std::optional<FormattingThread> started;
    try {
      started.emplace(formatter);
    } catch (const std::system_error&) {
      // No thread to be had (the address space may be short of room for its stack): this one
      // formats the file itself.
      std::string layout;
      return format_here(reader, piece, format, layout, take_layout);
    }
    FormattingThread& formatting = *started;
    reader.read_large_pieces(large_piece_size);
    bool in_flight = false;  // a piece handed over whose layout is not taken
    const auto take_one = [&] {
      const FormattingThread::Layout layout = formatting.take();
      in_flight = false;
      if (layout.binary) {
        formatted.binary = true;
      } else {
        take_layout(layout.bytes);
      }
    };
    while (!piece.empty()) {
      formatting.submit(piece);
      if (in_flight) take_one();
      in_flight = true;
      if (formatted.binary) return formatted;
      formatted.read_error = reader.next(piece);
      if (formatted.read_error != ok) return formatted;
    }
    if (in_flight) take_one();
    if (formatted.binary) return formatted;
    formatting.submit_end();
    take_one();
    formatted.warnings = formatter.take_warnings();
    return formatted;
#else
    std::string layout;
    return format_here(reader, piece, format, layout, take_layout);
#endif
  }

  // The results, on the calling thread, in the order of the tasks.

  void take(const Task& task, Report report) {
    if (report.out_of_memory) {
      fail(report,
           task.kind == Task::Kind::standard_input ? standard_input_shown() : task.file.path,
           out_of_memory);
    }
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
      put_batch_in_place();
    }
  }

  void put_batch_in_place() {
    std::vector<Replacement*> replacements;
    for (Report& report : batch_) {
      if (report.replacement) replacements.push_back(&*report.replacement);
    }
    const std::vector<std::string> directory_failures =
        replacements.empty() ? std::vector<std::string>{}
                             : put_in_place(host_, replacements, jobs_);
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

  void emit(const Report& report) {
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

  Options options_;
  Host& host_;
  const int jobs_;
  EditorConfig editor_config_;
  std::size_t next_path_ = 0;
  std::optional<TreeWalk> walk_;
  FilesInHand files_in_hand_;  ///< by the jobs
  SeenFiles seen_files_;       ///< of the results taken
  std::vector<Report> batch_;
  const std::size_t batch_directories_limit_;
  std::set<const OpenDirectory*> batch_directories_;  ///< those the batch holds open
  std::size_t batch_replacements_ = 0;
  std::uint64_t batch_bytes_ = 0;
  bool output_failed_ = false;
  int status_ = 0;
#if VELT_HAS_THREADS
  std::atomic<int> large_files_{0};  ///< formatted on threads of their own now
#endif
};

}  // namespace

std::string veltfmt_help() {
  std::string help =
      "Usage: veltfmt [OPTION]... [PATH]...\n"
      "Lay out QuickBASIC programs by their blocks: each line is indented by the blocks its\n"
      "statements stand in. Only the blanks and tabs at the start and end of lines change (and\n"
      "with -s, separator lines); line ends and every other byte are kept.\n"
      "\n"
      "With no PATH, or PATH -, standard input is formatted to standard output. A directory is\n"
      "walked for *.bas, *.bi and *.bm files in any letter case, hidden entries skipped. Without\n"
      "-w, -l, -c or -d, each result is printed to standard output. A file reached twice is\n"
      "formatted once. A name is printed in double quotes with C escapes where it holds a\n";
  help += backslash_separates ? "control byte or a double quote.\n"
                              : "control byte, a double quote or a backslash.\n";
  help +=
      "\n"
      "  -w, --write              rewrite each file whose layout changes, in place\n"
      "  -l, --list               print the names of the files whose layout would change\n"
      "                           (with -w: of the files rewritten)\n"
      "  -c, --check              like --list, and exit with status 1 when any would change\n"
      "  -d, --diff               print a unified diff of the changes (patch -p0 applies it)\n"
      "  -z, --null               end each name -l and -c print with NUL, not newline, and\n"
      "                           write it as it is\n"
      "  -i, --indent=N           N blanks per level, 0 to 16 (default 2)\n"
      "  -t, --tabs               one tab per level\n"
      "      --labels=PLACE       where labels and line numbers that begin a line stand:\n"
      "                           as-written (default: in the first column where written\n"
      "                           there, else at their statement's level), left (all in the\n"
      "                           first column) or block (all at their statement's level)\n"
      "      --continuation=HOW   the lines after a continuation mark: keep (default: their\n"
      "                           offset from the statement's first line) or indent (one\n"
      "                           level deeper than the statement)\n"
      "  -s, --separators         comment lines of dashes around SUB and FUNCTION headers\n"
      "      --flat-procedures    do not indent the bodies of SUB, FUNCTION and DEF FN\n"
      "      --strict             take structure warnings as errors: such files are not changed\n"
      "  -j, --jobs=N             format N files at a time (default: one per processor)\n"
      "      --stdin-filename=NAME  the name of standard input, for messages and .editorconfig\n"
      "                           (a name not yet saved too)\n"
      "      --lines=FIRST:LAST   lay out only lines FIRST to LAST (from 1) of each file,\n"
      "                           as the whole layout has them; repeatable; not with a\n"
      "                           directory\n"
      "      --exclude=PATTERN    leave out the paths PATTERN matches, as in .gitignore: * and\n"
      "                           ? within a name, ** across directories; without a / it\n"
      "                           matches any name in the path, with one the path from each\n"
      "                           directory given (or a file's path as given); repeatable\n"
      "      --lsp                serve an editor as a language server (LSP) on standard\n"
      "                           input and output: formatting, diagnostics, outline\n"
      "      --help               print this help and exit\n"
      "      --version            print the version and exit\n"
      "\n";
  help +=
      "What the command line does not give comes from .editorconfig files: indent_style\n"
      "and indent_size (unless -i or -t), veltfmt_labels, veltfmt_continuation, and\n"
      "veltfmt_separators and veltfmt_flat_procedures (true or false)\n"
      "(.editorconfig support: built in).\n";
  if (!VELT_HAS_THREADS) help += "This build formats one file at a time, whatever -j says.\n";
  help +=
      "\n"
      "A binary file (one holding a NUL byte, such as a program saved in QuickBASIC's binary\n"
      "form) is skipped with a note; on standard input it is copied through, with status 2.\n"
      "\n"
      "A playground page, where the package has one: /usr/share/velt/playground/index.html.\n"
      "\n"
      "Exit status: 0 done; 1 --check found files to change; 2 an error (usage, a file that\n"
      "could not be read or written, binary standard input, warnings under --strict, a\n"
      "standard output closed or refused).\n";
  return help;
}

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
  const int jobs = parsed.options.jobs > 0 ? parsed.options.jobs : std::max(1, processors);
  FormatRun run(parsed.options, host, jobs, open_files);
  return run.run();
}

}  // namespace velt
