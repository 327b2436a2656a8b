#include "veltfmt/piece_reader.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <utility>

namespace velt {

PieceReader::PieceReader(FileSystem& files, Handle handle, std::uint64_t size_hint)
    : files_(files),
      handle_(handle),
      size_hint_(size_hint),
      room_(static_cast<std::size_t>(std::min<std::uint64_t>(size_hint + 1, piece_size))) {}

void PieceReader::read_large_pieces(std::size_t size) {
  first_ = std::move(turns_[0]);  // the piece read before may still be formatted
  room_ = size;
  turns_used_ = std::size(turns_);
  turn_ = 0;
}

int PieceReader::next(std::string_view& piece) {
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
    error = files_.read(handle_, std::span(into + filled, asked), got);
    filled += got;
    total_ += got;
    at_end_ = got == 0 || (got < asked && total_ == size_hint_);
  }
  piece = {into, filled};
  if (keeping_) kept_.append(piece);
  return error;
}

void PieceReader::forget_kept(std::size_t count) {
  forgotten_ += count;
  // Moved down only once the bytes let go of outweigh those kept: each byte moves about once.
  if (forgotten_ > kept_.size() - forgotten_) {
    kept_.erase(0, forgotten_);
    forgotten_ = 0;
  }
}

void PieceReader::let_go() {
  keeping_ = false;
  std::string().swap(kept_);
  forgotten_ = 0;
}

char* PieceReader::next_buffer() {
  std::unique_ptr<char[]>& buffer = turns_[turn_];
  turn_ = (turn_ + 1) % turns_used_;
  if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(room_);
  return buffer.get();
}

}  // namespace velt
