#pragma once
// Writing a file from a second thread: the caller fills one buffer while the other is being
// stored and, every megabyte or two, sent on its way to the disk, so that the disk works while
// the run does and the sync at the end has little left to wait for.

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
  /// Starts the `length` bytes stored from offset `from` on their way to the disk (it need not
  /// wait for them); returns ok or a DOS error number.
  using Flush = std::function<int(std::uint64_t from, std::uint64_t length)>;

  static constexpr std::size_t buffer_size = 256 * 1024;
  static constexpr std::uint64_t flush_step = 2 * 1024 * 1024;

  WriteBehind(Store store, Flush flush);
  /// Waits for the bytes handed over; what is still in the filling buffer is dropped.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  /// Takes `data` for storing. Returns the first failure met so far, if any: a failure shows
  /// up with a later call than the one whose bytes met it. After a failure nothing is stored.
  int put(std::span<const char> data);
  /// Stores everything taken and waits until that is done; returns the first failure.
  int drain();

 private:
  /// Stores one buffer's bytes, and flushes every `flush_step` bytes.
  int store_piece(std::span<const char> piece);
  void hand_over_filled();
  void wait_until_idle(std::unique_lock<std::mutex>& lock);
  void work();

  Store store_;
  Flush flush_;
  std::unique_ptr<char[]> filling_;
  std::size_t filled_ = 0;
  std::unique_ptr<char[]> handed_;  ///< the worker's: being stored while `busy_`
  std::size_t handed_length_ = 0;
  std::uint64_t stored_ = 0;  ///< the worker's: every byte stored so far
  std::uint64_t flushed_ = 0;  ///< the worker's: the bytes sent on to the disk so far

  std::mutex mutex_;
  std::condition_variable changed_;
  bool busy_ = false;
  bool stopping_ = false;
  int error_ = 0;
  std::thread worker_;  ///< not joinable where no thread could be started
};

}  // namespace velt
