/*
 * Buffers written bytes and stores them in pieces, with one thread storing and another flushing.
 * `put` copies into `filling_`; a full buffer is swapped with `handed_` only once the piece before
 * it is stored, so one piece at most is outstanding and pieces reach `store_` in order. The flags
 * under `mutex_` settle which thread stores a piece and when all is idle, while `error_` keeps the
 * first failure. `finish` comes before `stop`, and a single caller's thread makes these calls.
 */
#include "streams/write_behind.h"

#include <array>
#include <cstring>
#include <system_error>

namespace velt {

WriteBehind::WriteBehind(Store store, Flush flush, Prepare prepare)
    : store_(std::move(store)),
      flush_(std::move(flush)),
      prepare_(std::move(prepare)),
      filling_(std::make_unique_for_overwrite<char[]>(buffer_size)),
      handed_(std::make_unique_for_overwrite<char[]>(buffer_size)) {}

void WriteBehind::start_threads() {
  threads_tried_ = true;
  try {
    // Taken before the thread starts, since the caller may swap `filling_` and `handed_` while the
    // buffers are still being readied.
    const std::array<std::span<char>, 2> buffers{std::span(filling_.get(), buffer_size),
                                                 std::span(handed_.get(), buffer_size)};
    storer_ = std::thread([this, buffers] {
      if (prepare_) {
        for (const std::span<char> buffer : buffers) prepare_(buffer);
      }
      store_handed_pieces();
    });
    flusher_ = std::thread([this] { flush_when_asked(); });
  } catch (const std::system_error&) {
    // Not both threads to be had: the caller's own thread stores and flushes as it goes.
    if (storer_.joinable()) {
      {
        std::lock_guard lock(mutex_);
        stopping_ = true;
      }
      piece_handed_.notify_all();
      storer_.join();
      stopping_ = false;
    }
  }
}

WriteBehind::~WriteBehind() {
  if (!flusher_.joinable()) return;
  {
    std::unique_lock lock(mutex_);
    wait_until_idle(lock);
  }
  stop();
  storer_.join();
  flusher_.join();
}

void WriteBehind::stop() {
  if (!flusher_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  piece_handed_.notify_all();
  flush_wanted_.notify_all();
}

int WriteBehind::put(std::span<const char> data) {
  while (!data.empty()) {
    // With 524,000 bytes held, a write of 1,022 puts 288 here, hands the buffer over, and the next
    // round puts 734 in the other.
    const std::size_t count = std::min(data.size(), buffer_size - filled_);
    std::memcpy(filling_.get() + filled_, data.data(), count);
    filled_ += count;
    data = data.subspan(count);
    if (filled_ == buffer_size) hand_over_filled();
  }
  if (!threads_tried_ && filled_ >= start_threads_at) start_threads();
  return error_.load(std::memory_order_acquire);  // no lock: this runs for every kilobyte
}

int WriteBehind::drain() {
  if (filled_ > 0) hand_over_filled();
  std::unique_lock lock(mutex_);
  finish_handed_piece(lock);
  flush_asked_ = false;  // the caller's sync does it all; one under way may go on meanwhile
  return error_;
}

int WriteBehind::finish() {
  // The result can be ignored: `error_` keeps it, and is read again once a flush under way has
  // ended.
  drain();
  std::unique_lock lock(mutex_);
  wait_until_idle(lock);
  return error_;
}

int WriteBehind::store_piece(std::span<const char> piece) {
  const int error = store_(piece);
  if (error != 0) return error;
  // Needs no lock, as one piece is stored at a time. Four full buffers make 2 MB, so the fourth
  // asks for a flush.
  stored_since_flush_ += piece.size();
  if (stored_since_flush_ < flush_step) return 0;
  stored_since_flush_ = 0;
  if (!flusher_.joinable()) return flush_();
  {
    std::lock_guard lock(mutex_);
    flush_asked_ = true;  // a flush still under way is followed by one more
  }
  flush_wanted_.notify_one();
  return 0;
}

void WriteBehind::hand_over_filled() {
  if (!storer_.joinable()) {
    if (error_ == 0) error_ = store_piece(std::span<const char>(filling_.get(), filled_));
    filled_ = 0;
    return;
  }
  {
    std::unique_lock lock(mutex_);
    finish_handed_piece(lock);
    std::swap(filling_, handed_);
    handed_length_ = filled_;
    storing_ = true;
    store_begun_ = false;
  }
  filled_ = 0;
  piece_handed_.notify_one();
}

void WriteBehind::finish_handed_piece(std::unique_lock<std::mutex>& lock) {
  // Whichever thread sets `store_begun_` first, under the lock, owns the piece; the other must not
  // store it again.
  if (storing_ && !store_begun_) {  // the storing thread is still asleep
    store_handed_piece(lock);
    return;
  }
  work_done_.wait(lock, [this] { return !storing_; });
}

void WriteBehind::store_handed_piece(std::unique_lock<std::mutex>& lock) {
  store_begun_ = true;
  const bool failed = error_ != 0;
  lock.unlock();
  // The lock is free here because `store_piece` takes it to ask for a flush. That request is set
  // before `storing_` clears, so `wait_until_idle` sees no gap between them.
  const int error = failed ? 0 : store_piece(std::span<const char>(handed_.get(), handed_length_));
  lock.lock();
  note_failure(error);
  storing_ = false;
}

void WriteBehind::wait_until_idle(std::unique_lock<std::mutex>& lock) {
  work_done_.wait(lock, [this] { return !storing_ && !flush_asked_ && !flushing_; });
}

void WriteBehind::note_failure(int error) {
  if (error_ == 0) error_.store(error, std::memory_order_release);
}

void WriteBehind::store_handed_pieces() {
  std::unique_lock lock(mutex_);
  while (true) {
    piece_handed_.wait(lock, [this] { return (storing_ && !store_begun_) || stopping_; });
    // A piece nobody has begun is still stored before the thread ends, even when stopping.
    if (!storing_ || store_begun_) return;  // stopping, with nothing left to store
    store_handed_piece(lock);
    work_done_.notify_all();
  }
}

void WriteBehind::flush_when_asked() {
  std::unique_lock lock(mutex_);
  while (true) {
    flush_wanted_.wait(lock, [this] { return flush_asked_ || stopping_; });
    if (!flush_asked_) return;  // stopping, with no flush asked for
    // Cleared before flushing, not after: a request made during `flush_` then stays set and brings
    // another round.
    flush_asked_ = false;
    flushing_ = true;
    const bool failed = error_ != 0;
    lock.unlock();
    const int error = failed ? 0 : flush_();
    lock.lock();
    note_failure(error);
    flushing_ = false;
    work_done_.notify_all();
  }
}

}  // namespace velt
