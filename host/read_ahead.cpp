/*
 * Hands out a source's bytes while a worker thread fetches the next piece into a second buffer;
 * the two buffers are swapped once the reader's is used up. `ahead_ready_`, guarded by `mutex_`,
 * tells whose turn the second buffer is. Without a worker, `read` fetches for itself.
 */
#include "host/read_ahead.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace velt {

ReadAhead::ReadAhead(Fetch fetch)
    : fetch_(std::move(fetch)),
      taking_(std::make_unique_for_overwrite<char[]>(buffer_size)),
      ahead_(std::make_unique_for_overwrite<char[]>(buffer_size)) {
  try {
    worker_ = std::thread([this] { work(); });
  } catch (const std::system_error&) {
    // No thread to be had: the caller's own thread reads each piece when it needs it.
  }
}

ReadAhead::~ReadAhead() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, or the worker could miss the wake-up between testing its condition and
    // going to sleep.
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

int ReadAhead::read(std::span<char> into, std::size_t& got) {
  got = 0;
  if (!worker_.joinable()) {
    if (taken_ == taking_length_) {
      taken_ = 0;
      taking_length_ = 0;
      const int error = fetch_(std::span<char>(taking_.get(), buffer_size), taking_length_);
      if (error != 0) return error;
    }
  } else if (taken_ == taking_length_) {
    // The end or an error is final: the worker fetches nothing after it, so another wait would
    // never return.
    if (taking_last_) return taking_error_;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ahead_ready_; });
    std::swap(taking_, ahead_);
    taking_length_ = ahead_length_;
    taking_error_ = ahead_error_;
    taking_last_ = ahead_length_ == 0 || ahead_error_ != 0;
    taken_ = 0;
    ahead_ready_ = false;
    lock.unlock();
    changed_.notify_all();
    if (taking_error_ != 0) return taking_error_;
  }
  // With 10 bytes left and room for 4, successive calls give 4, 4 and 2: one call never spans two
  // pieces.
  got = std::min(into.size(), taking_length_ - taken_);
  std::memcpy(into.data(), taking_.get() + taken_, got);
  taken_ += got;
  return 0;
}

void ReadAhead::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return !ahead_ready_ || stopping_; });
    if (stopping_) return;
    // `read` can go on during the fetch: it leaves `ahead_` alone until `ahead_ready_` is set.
    lock.unlock();
    std::size_t length = 0;
    const int error = fetch_(std::span<char>(ahead_.get(), buffer_size), length);
    lock.lock();
    ahead_length_ = error == 0 ? length : 0;
    ahead_error_ = error;
    ahead_ready_ = true;
    changed_.notify_all();
    if (error != 0 || length == 0) {  // nothing more to read: wait to be stopped
      changed_.wait(lock, [this] { return stopping_; });
      return;
    }
  }
}

}  // namespace velt
