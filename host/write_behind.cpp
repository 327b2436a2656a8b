#include "host/write_behind.h"

#include <cstring>

namespace velt {

WriteBehind::WriteBehind(Store store, Flush flush)
    : store_(std::move(store)),
      flush_(std::move(flush)),
      filling_(std::make_unique<char[]>(buffer_size)),
      handed_(std::make_unique<char[]>(buffer_size)),
      worker_([this] { work(); }) {}

WriteBehind::~WriteBehind() {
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

void WriteBehind::hand_over_filled() {
  {
    std::unique_lock lock(mutex_);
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
    int error = 0;
    if (!failed) {
      error = store_(std::span<const char>(handed_.get(), handed_length_));
      stored_since_flush_ += handed_length_;
      if (error == 0 && stored_since_flush_ >= flush_step) {
        error = flush_();
        stored_since_flush_ = 0;
      }
    }
    lock.lock();
    if (error_ == 0) error_ = error;
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace velt
