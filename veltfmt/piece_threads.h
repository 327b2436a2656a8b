#pragma once
// Formatting a file piece by piece as it is read: on the thread that reads it, or, for a large
// file, on threads of its own while that one reads and writes.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "format/format_source.h"
#include "veltfmt/piece_reader.h"
#include "veltfmt/thread_support.h"

namespace velt {

/// From this size on, a file is formatted on threads of its own while it is read and written,
/// in pieces large enough to share among them.
inline constexpr std::uint64_t large_file = 4 << 20;
inline constexpr std::size_t large_piece_size = 2 << 20;

/// What formatting a file in pieces came to.
struct Formatted {
  int read_error = ok;
  bool binary = false;
  std::vector<FormatWarning> warnings;
  std::vector<FormatNote> notes;
};
/// Takes the layout of a piece, and may empty it.
using LayoutTaker = std::function<void(std::string& layout)>;

/// Formats the pieces `reader` gives, from `piece` on, on this thread, each into `out`, which
/// `take_layout` takes after each piece and whenever the layout in it passes a chunk's size.
Formatted format_here(PieceReader& reader, std::string_view piece, const FormatOptions& format,
                      std::string& out, const LayoutTaker& take_layout);

/// Formats large files, from any thread.
class LargeFileThreads {
 public:
  /// `jobs` threads help with the parts of each piece.
  explicit LargeFileThreads(int jobs);

  /// Formats as format_here does, but on other threads: one formats each piece (with helpers
  /// for the parts of it) while this one takes the layout of the piece before and reads the
  /// next. One large file at a time gets the helpers; another meanwhile is formatted on one
  /// thread. Where no thread is to be had, this one formats the file itself.
  Formatted format(PieceReader& reader, std::string_view piece, const FormatOptions& format,
                   const LayoutTaker& take_layout);

 private:
  const int jobs_;
#if VELT_HAS_THREADS
  std::atomic<int> large_files_{0};  ///< formatted on threads of their own now
#endif
};

}  // namespace velt
