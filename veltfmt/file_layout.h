#pragma once
// Formatting one file: opened by its directory, locked with -w, read in pieces and compared as
// it is laid out, or read whole for the diff and --lines; with -w its new version written
// beside it, to take its place with its batch.

#include <string_view>

#include "format/format_source.h"
#include "host/host.h"
#include "veltfmt/files_once.h"
#include "veltfmt/layout_settings_merge.h"
#include "veltfmt/options.h"
#include "veltfmt/piece_reader.h"
#include "veltfmt/piece_threads.h"
#include "veltfmt/replacement.h"
#include "veltfmt/report.h"

namespace velt {

/// Formats the files of a run, from any thread.
class FileLayout {
 public:
  /// `options` and `settings` must outlive it; `jobs` is the most at once.
  FileLayout(const Options& options, LayoutSettingsMerge& settings, int jobs);

  /// Formats `file` into `report` as the options ask: what goes to standard output and
  /// standard error, the status, the file's identity and, with -w, its new version.
  void format_file(Host& host, const FileInTree& file, Report& report);

 private:
  FilesInHand::Claim claim_file(Host& host, const FileInTree& file, Report& report);
  void format_open_file(Host& host, const FileInTree& file, Handle source, Report& report);
  void format_whole(Host& host, const FileInTree& file, Handle source, const FileIdentity& read,
                    PieceReader& reader, std::string_view piece, Report& report);
  void write_new_version(Host& host, const FileInTree& file, Handle source,
                         const FileIdentity& read, std::string_view text, Report& report);
  void format_in_pieces(Host& host, const FileInTree& file, Handle source, const FileIdentity& read,
                        PieceReader& reader, std::string_view piece, const FormatOptions& format,
                        Report& report);

  const Options& options_;
  LayoutSettingsMerge& settings_;
  const int jobs_;
  FilesInHand files_in_hand_;  ///< by the jobs
  LargeFileThreads large_files_;
};

}  // namespace velt
