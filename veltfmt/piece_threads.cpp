#include "veltfmt/piece_threads.h"

#include <optional>
#include <system_error>

#include "veltfmt/helper_threads.h"

namespace velt {

Formatted format_here(PieceReader& reader, std::string_view piece, const FormatOptions& format,
                      std::string& out, const LayoutTaker& take_layout) {
  Formatted formatted;
  SourceFormatter formatter(format, false);
  // Indentation can make a piece's layout hundreds of times its size: it goes a chunk at a time.
  formatter.hand_over_chunks(take_layout);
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
  formatted.notes = formatter.take_notes();
  return formatted;
}

LargeFileThreads::LargeFileThreads(int jobs) : jobs_(jobs) {}

Formatted LargeFileThreads::format(PieceReader& reader, std::string_view piece,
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
    while (true) {
      const FormattingThread::Layout layout = formatting.take();
      if (!layout.chunk) {
        in_flight = false;
        if (layout.binary) {
          formatted.binary = true;
        } else {
          take_layout(layout.bytes);
        }
        return;
      }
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
  formatted.notes = formatter.take_notes();
  return formatted;
#else
  std::string layout;
  return format_here(reader, piece, format, layout, take_layout);
#endif
}

}  // namespace velt
