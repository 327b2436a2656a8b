#pragma once
// Writing a file from other threads: the caller fills one buffer while the other is being
// stored, and every few megabytes a third thread flushes what was stored to the disk, so that
// the disk works while the run does and the sync at the end has little left to wait for.
// Where the storing thread has not yet woken up for a piece when the caller needs the buffer
// back, the caller stores that piece itself: waking a thread can take milliseconds on a
// virtual machine, far longer than storing a piece.
// The threads start only once a file has shown itself big enough to need them: most files are
// written whole by the caller, at their close, in less time than starting the threads takes.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

namespace velt {

class WriteBehind {
 public:
  /// Stores bytes on the file; returns ok or a DOS error number.
  using Store = std::function<int(std::span<const char>)>;
  /// Flushes every byte stored so far to the disk; returns ok or a DOS error number. It may
  /// run while more bytes are being stored.
  using Flush = std::function<int()>;
  /// Readies a buffer's memory before its first use, on the storing thread, so that the caller
  /// need not stop for it. It must leave the bytes as they are: the caller may be filling that
  /// buffer meanwhile.
  using Prepare = std::function<void(std::span<char>)>;

  static constexpr std::size_t buffer_size = 512 * 1024;
  static constexpr std::uint64_t flush_step = 2 * 1024 * 1024;
  /// The threads start once this many bytes wait in the first buffer; the storing thread then
  /// readies both buffers while the caller fills the rest of the first.
  static constexpr std::size_t start_threads_at = 64 * 1024;

  WriteBehind(Store store, Flush flush, Prepare prepare = {});
  /// Waits for the bytes handed over and for a flush asked for or under way; what is still in
  /// the filling buffer is dropped.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  /// Takes `data` for storing. Returns the first failure met so far, if any: a failure shows
  /// up with a later call than the one whose bytes met it. After a failure nothing is stored.
  int put(std::span<const char> data);
  /// Stores everything taken and waits until that is done; returns the first failure. A flush
  /// asked for is not made: the caller syncs next. One under way goes on, and may fail later.
  int drain();
  /// The same, and waits until no flush is under way: before the file is closed.
  int finish();
  /// After `finish`: lets the threads end without waiting for them to wake up, which on a
  /// virtual machine can take a while. The destructor joins them.
  void stop();

 private:
  /// Starts the storing and the flushing thread; where they cannot be had, the caller's thread
  /// goes on doing it all.
  void start_threads();
  /// Stores one buffer's bytes, and asks for a flush every `flush_step` bytes.
  int store_piece(std::span<const char> piece);
  void hand_over_filled();
  /// Waits until the piece handed over is stored, storing it here if nobody has begun it.
  void finish_handed_piece(std::unique_lock<std::mutex>& lock);
  /// Stores the piece handed over on the calling thread, the lock let go meanwhile.
  void store_handed_piece(std::unique_lock<std::mutex>& lock);
  void wait_until_idle(std::unique_lock<std::mutex>& lock);
  void note_failure(int error);
  void store_handed_pieces();
  void flush_when_asked();

  Store store_;
  Flush flush_;
  Prepare prepare_;
  bool threads_tried_ = false;
  std::unique_ptr<char[]> filling_;
  std::size_t filled_ = 0;
  std::unique_ptr<char[]> handed_;  ///< not the caller's to fill while `storing_`
  std::size_t handed_length_ = 0;
  std::uint64_t stored_since_flush_ = 0;  ///< kept by whichever thread stores a piece

  std::mutex mutex_;
  // One condition for each thread that waits, so that waking one never wakes another for
  // nothing: on a virtual machine every wake-up of a sleeping thread is dear.
  std::condition_variable piece_handed_;  ///< the storing thread waits on it
  std::condition_variable flush_wanted_;  ///< the flushing thread waits on it
  std::condition_variable work_done_;     ///< the caller waits on it
  bool storing_ = false;                  ///< a piece is handed over and not yet stored
  bool store_begun_ = false;              ///< one of the threads is storing it
  bool flush_asked_ = false;
  bool flushing_ = false;
  bool stopping_ = false;
  /// The first failure; written under the lock, read by `put` without it.
  std::atomic<int> error_{0};
  // Both threads or neither: before they start, or where they cannot, the caller's thread does
  // it all.
  std::thread storer_;
  std::thread flusher_;
};

}  // namespace velt
