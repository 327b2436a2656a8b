#include "veltfmt/file_layout.h"

#include <algorithm>
#include <string>
#include <utility>

#include "veltfmt/messages.h"
#include "veltfmt/text_layout.h"
#include "veltfmt/thread_support.h"

namespace velt {
namespace {

/// With -w, the bytes found unchanged so far are kept up to this many, in case a change comes:
/// an unchanged file that small is never written. Past it they go to the new version.
constexpr std::size_t unchanged_kept_limit = 8 << 20;

}  // namespace

FileLayout::FileLayout(const Options& options, LayoutSettingsMerge& settings, int jobs)
    : options_(options), settings_(settings), jobs_(jobs), large_files_(jobs) {}

void FileLayout::format_file(Host& host, const FileInTree& file, Report& report) {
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
FilesInHand::Claim FileLayout::claim_file(Host& host, const FileInTree& file, Report& report) {
  FileIdentity identity;
  if (!VELT_HAS_THREADS || jobs_ == 1 ||
      host.identify_at(file.directory->handle(), file.name, Links::not_followed, identity) != ok) {
    return {};
  }
  report.file = identity;
  return files_in_hand_.claim(identity);
}

void FileLayout::format_open_file(Host& host, const FileInTree& file, Handle source,
                                  Report& report) {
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
  if (options_.diff || !options_.lines.empty()) {
    format_whole(host, file, source, read, reader, piece, report);
    return;
  }
  // Streamed, the file's convention is read from its first piece.
  const FormatOptions format = settings_.for_file(host, path, piece, report);
  format_in_pieces(host, file, source, read, reader, piece, format, report);
}

/// Formats the file read by `reader`, whose first piece is `piece`, from its whole text: for
/// the diff, which needs both versions whole, and for --lines, whose ranges the layout of the
/// whole text decides, as it decides the file's convention.
void FileLayout::format_whole(Host& host, const FileInTree& file, Handle source,
                              const FileIdentity& read, PieceReader& reader, std::string_view piece,
                              Report& report) {
  const std::string& path = file.path;
  while (!piece.empty()) {
    if (const int error = reader.next(piece); error != ok) {
      fail(report, path, "cannot read: " + describe_error(host, error));
      return;
    }
  }
  const std::string_view text = reader.kept();
  const FormatOptions format = settings_.for_file(host, path, text, report);
  FormatResult result;
  if (!format_text(options_, path, text, format, result, report)) {
    if (result.binary) pass_over_binary(path, report);
    return;
  }
  describe_change(options_, path, text, result, report);
  if (options_.write && result.text != text) {
    write_new_version(host, file, source, read, result.text, report);
  }
}

/// Writes `text` as the new version of `file`, to take its place with the batch.
void FileLayout::write_new_version(Host& host, const FileInTree& file, Handle source,
                                   const FileIdentity& read, std::string_view text,
                                   Report& report) {
  NewVersion new_version(host);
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
void FileLayout::format_in_pieces(Host& host, const FileInTree& file, Handle source,
                                  const FileIdentity& read, PieceReader& reader,
                                  std::string_view piece, const FormatOptions& format,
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
    formatted = large_files_.format(reader, piece, format, take_layout);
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
  if (!report_warnings(options_, path, formatted.warnings, report)) {
    report.output.clear();
    return;
  }
  report_notes(path, formatted.notes, report);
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

}  // namespace velt
