#include "streams/read_ahead.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace velt {

ReadAhead::ReadAhead(Fetch fetch)
    : fetch_(std::move(fetch)),
      taking_(std::make_unique_for_overwrite<char[]>(buffer_size)),
      ahead_(std::make_unique_for_overwrite<char[]>(buffer_size)) {}

ReadAhead::~ReadAhead() {
  if (!worker_.joinable()) return;
  stop();
  worker_.join();
}

void ReadAhead::stop() {
  if (!worker_.joinable()) return;
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    // A read under way ends first: the file is closed next, and its descriptor may be reused.
    piece_ready_.wait(lock, [this] { return !fetching_; });
  }
  piece_wanted_.notify_one();
}

void ReadAhead::start_worker() {
  worker_tried_ = true;
  try {
    worker_ = std::thread([this] { work(); });
  } catch (const std::system_error&) {
    // No thread to be had: the caller's own thread reads each piece when it needs it.
  }
}

int ReadAhead::read(std::span<char> into, std::size_t& got) {
  got = 0;
  if (taken_ == taking_length_) {
    if (taking_last_) return taking_error_;
    take_next_piece();
    if (taking_error_ != 0) return taking_error_;
  }
  got = std::min(into.size(), taking_length_ - taken_);
  std::memcpy(into.data(), taking_.get() + taken_, got);
  taken_ += got;
  return 0;
}

void ReadAhead::take_next_piece() {
  if (!worker_.joinable()) {
    fetch_here();
    // A whole piece: the file may go on, and the worker begins on the next one at once.
    if (!worker_tried_ && taking_length_ == buffer_size) start_worker();
    return;
  }
  std::unique_lock lock(mutex_);
  if (!ahead_ready_ && !fetching_) {
    // The worker has not begun the piece: it is still asleep.
    fetching_ = true;
    lock.unlock();
    fetch_here();
    lock.lock();
    fetching_ = false;
    finished_ = taking_last_;
    lock.unlock();
    piece_wanted_.notify_one();  // the worker may read the one after it now
    return;
  }
  piece_ready_.wait(lock, [this] { return ahead_ready_; });
  std::swap(taking_, ahead_);
  taking_length_ = ahead_length_;
  taking_error_ = ahead_error_;
  taking_last_ = taking_length_ == 0;  // a failure comes with no bytes
  taken_ = 0;
  ahead_ready_ = false;
  lock.unlock();
  piece_wanted_.notify_one();
}

void ReadAhead::fetch_here() {
  taken_ = 0;
  taking_length_ = 0;
  taking_error_ = fetch_(std::span<char>(taking_.get(), buffer_size), taking_length_);
  if (taking_error_ != 0) taking_length_ = 0;
  taking_last_ = taking_length_ == 0;
}

void ReadAhead::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    piece_wanted_.wait(lock,
                       [this] { return stopping_ || (!ahead_ready_ && !fetching_ && !finished_); });
    if (stopping_) return;
    fetching_ = true;
    lock.unlock();
    std::size_t length = 0;
    const int error = fetch_(std::span<char>(ahead_.get(), buffer_size), length);
    lock.lock();
    fetching_ = false;
    ahead_length_ = error == 0 ? length : 0;
    ahead_error_ = error;
    ahead_ready_ = true;
    finished_ = ahead_length_ == 0;
    piece_ready_.notify_one();
  }
}

}  // namespace velt
