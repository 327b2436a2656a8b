#pragma once
// Reading a file from a second thread: while the caller takes bytes from one buffer, the next
// piece of the file is being read into the other. One piece is read at a time, in order. Where
// the worker has not yet woken up to read the next one when the caller needs it, the caller
// reads that piece itself: on a virtual machine a sleeping thread can take milliseconds to
// wake, far longer than reading a piece.
// The worker starts only once the caller has read a whole piece: a file shorter than that is
// read at once, in less time than starting a thread takes.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

namespace velt {

class ReadAhead {
 public:
  /// Reads up to `into.size()` bytes, `got` 0 at the end; returns ok or a DOS error number.
  /// It is called for one piece at a time, from either thread.
  using Fetch = std::function<int(std::span<char> into, std::size_t& got)>;

  /// Large enough that hand-overs are few: each one may wait for a thread to wake. Against
  /// pieces of 96 KB, which the worker reads faster (they stay in its core's cache), the run
  /// spends half the time taking pieces, and the caller seldom reads one itself.
  static constexpr std::size_t buffer_size = 256 * 1024;

  explicit ReadAhead(Fetch fetch);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  /// The next bytes of the file, as `Fetch` gives them: a failure shows up where it lies in the
  /// file, after every byte read before it.
  int read(std::span<char> into, std::size_t& got);
  /// Lets the worker end without waiting for it to wake up, which on a virtual machine can
  /// take a while; only a read it has under way is waited for. Nothing may be read after it.
  /// The destructor joins the worker.
  void stop();

 private:
  /// Refills the caller's buffer with the next piece: the worker's, or one read here.
  void take_next_piece();
  /// Reads the next piece into the caller's buffer on the caller's thread.
  void fetch_here();
  /// Starts the worker; where no thread can be had, the caller goes on reading each piece.
  void start_worker();
  void work();

  Fetch fetch_;
  std::unique_ptr<char[]> taking_;  ///< the caller's
  std::size_t taken_ = 0;
  std::size_t taking_length_ = 0;
  bool taking_last_ = false;  ///< the end or a failure comes after these bytes
  int taking_error_ = 0;

  std::mutex mutex_;
  std::condition_variable piece_wanted_;  ///< the worker waits on it
  std::condition_variable piece_ready_;   ///< the caller waits on it
  std::unique_ptr<char[]> ahead_;         ///< the worker's until `ahead_ready_`
  std::size_t ahead_length_ = 0;
  int ahead_error_ = 0;
  bool ahead_ready_ = false;
  bool fetching_ = false;  ///< a piece is being read, by either thread
  bool finished_ = false;  ///< the end or a failure has been read: nothing more to fetch
  bool stopping_ = false;
  bool worker_tried_ = false;
  std::thread worker_;  ///< not joinable before it starts, or where no thread could be had
};

}  // namespace velt
