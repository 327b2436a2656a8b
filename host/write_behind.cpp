/*
 * Splits file writing between two threads that trade two buffers under one lock. The caller fills
 * one with `put`; when it is full, or `drain` asks, `hand_over_filled` swaps it with the other and
 * sets `busy_`, and `work` stores it and clears the flag. The filling side is touched without the
 * lock, so one thread at a time may call `put` and `drain`.
 */
#include "host/write_behind.h"

#include <cstring>
#include <system_error>

namespace velt {

WriteBehind::WriteBehind(Store store, Flush flush)
    : store_(std::move(store)),
      flush_(std::move(flush)),
      filling_(std::make_unique<char[]>(buffer_size)),
      handed_(std::make_unique<char[]>(buffer_size)) {
  try {
    worker_ = std::thread([this] { work(); });
  } catch (const std::system_error&) {
    // No thread to be had: the caller's own thread stores each buffer as it fills.
  }
}

WriteBehind::~WriteBehind() {
  if (!worker_.joinable()) return;
  {
    std::unique_lock lock(mutex_);
    wait_until_idle(lock);
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

int WriteBehind::put(std::span<const char> data) {
  while (!data.empty()) {
    // With 200000 bytes in the buffer, 100000 more go in as 62144, which fill it and hand it over,
    // then 37856.
    const std::size_t count = std::min(data.size(), buffer_size - filled_);
    std::memcpy(filling_.get() + filled_, data.data(), count);
    filled_ += count;
    data = data.subspan(count);
    if (filled_ == buffer_size) hand_over_filled();
  }
  std::lock_guard lock(mutex_);
  return error_;
}

int WriteBehind::drain() {
  if (filled_ > 0) hand_over_filled();
  std::unique_lock lock(mutex_);
  wait_until_idle(lock);
  return error_;
}

int WriteBehind::store_piece(std::span<const char> piece) {
  int error = store_(piece);
  stored_ += piece.size();
  // Eight full buffers make one flush. A remainder shorter than `flush_step` is stored but not
  // flushed, even by `drain`.
  if (error == 0 && stored_ - flushed_ >= flush_step) {
    error = flush_(flushed_, stored_ - flushed_);
    flushed_ = stored_;
  }
  return error;
}

void WriteBehind::hand_over_filled() {
  if (!worker_.joinable()) {
    if (error_ == 0) error_ = store_piece(std::span<const char>(filling_.get(), filled_));
    filled_ = 0;
    return;
  }
  {
    std::unique_lock lock(mutex_);
    // The worker reads `handed_` without the lock while busy, so the swap must wait for it.
    wait_until_idle(lock);
    std::swap(filling_, handed_);
    handed_length_ = filled_;
    busy_ = true;
  }
  filled_ = 0;
  changed_.notify_all();
}

void WriteBehind::wait_until_idle(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return !busy_; });
}

void WriteBehind::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return busy_ || stopping_; });
    if (!busy_) return;  // stopping, with nothing handed over
    const bool failed = error_ != 0;
    lock.unlock();
    // After a failure the buffer is dropped, yet `busy_` is still cleared below, or the caller
    // would wait forever.
    const int error =
        failed ? 0 : store_piece(std::span<const char>(handed_.get(), handed_length_));
    lock.lock();
    if (error_ == 0) error_ = error;
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace velt
