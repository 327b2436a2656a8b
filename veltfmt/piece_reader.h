#pragma once
// Reading a file a piece at a time, in the same few buffers whatever its size.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/host.h"

namespace velt {

/// The pieces a file is read, formatted and written in: large enough that the system is asked
/// seldom, small enough to stay in the processor's cache between the steps.
inline constexpr std::size_t piece_size = 256 * 1024;

/// Reads a file a piece at a time, into buffers that are never cleared first and never sized
/// by the file: a file of any size takes the same few pieces of memory. Each piece takes the
/// place of the one before it (for large pieces, of the one three pieces before). While asked
/// to keep them, it also holds a copy of the bytes read that its caller has not let go of:
/// those the layout has not reached yet, and those it matched that a change may still need.
class PieceReader {
 public:
  /// `size_hint` is what the file's size was: a file that has not grown is read to its end
  /// without a last read to find the end.
  PieceReader(FileSystem& files, Handle handle, std::uint64_t size_hint);

  /// Pieces of `size` bytes from the next on; taking turns between three buffers, so that the
  /// two pieces before stay as they are while the next is read.
  void read_large_pieces(std::size_t size);
  /// Reads the next piece into `piece`, empty at the end of the file; returns the host's error.
  /// A read that gave less than it was asked for, and left the file at its size, was at the
  /// end of the file: it is not asked again to say so. (A file that grew after that is a file
  /// changed during the run, which is found before its new version would take its place.)
  int next(std::string_view& piece);
  /// The bytes read and kept, from the first not let go of.
  std::string_view kept() const { return std::string_view(kept_).substr(forgotten_); }
  /// Lets go of the first `count` bytes kept.
  void forget_kept(std::size_t count);
  /// Keeps nothing from now on.
  void let_go();

 private:
  char* next_buffer();

  FileSystem& files_;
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

}  // namespace velt
