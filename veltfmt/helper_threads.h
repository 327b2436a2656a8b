#pragma once
// Threads that help with one large file: a pool on which the formatter reads the parts of a
// piece at once, and a thread that formats each piece while the file's reader and writer take
// care of the pieces before and after it. Only in builds with threads.

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "format/format_source.h"
#include "veltfmt/thread_support.h"

#if VELT_HAS_THREADS
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace velt {

/// Runs the tasks of a SourceFormatter on `count` threads: the caller's and `count - 1` others.
/// Calls come every few hundred microseconds while a file is formatted: the others wait for the
/// next one awake for a while before they sleep, and take tasks by a counter, not a lock.
class HelperThreads {
 public:
  explicit HelperThreads(std::size_t count);
  ~HelperThreads();
  HelperThreads(const HelperThreads&) = delete;
  HelperThreads& operator=(const HelperThreads&) = delete;

  std::size_t count() const { return threads_.size() + 1; }
  /// Runs task(0) to task(tasks - 1), the caller's thread among the others, and returns when
  /// all have run. One call at a time. The first exception a task throws comes out of it.
  void run(std::size_t tasks, const std::function<void(std::size_t)>& task);
  /// The runner to give a SourceFormatter.
  SourceFormatter::TaskRunner runner() {
    return [this](std::size_t tasks, const std::function<void(std::size_t)>& task) {
      run(tasks, task);
    };
  }

 private:
  void help();
  /// Takes tasks of the call whose `task` and `tasks` these are, until none is left.
  void take_tasks(const std::function<void(std::size_t)>* task, std::size_t tasks);

  std::mutex mutex_;
  std::condition_variable call_waiting_;
  // Under the lock: the current call, and the threads taking its tasks (the call changes only
  // when none is).
  const std::function<void(std::size_t)>* task_ = nullptr;
  std::size_t tasks_ = 0;
  std::uint64_t call_ = 0;  ///< counts the calls to run()
  std::size_t taking_ = 0;
  std::exception_ptr failure_;
  bool stopping_ = false;
  std::atomic<std::uint64_t> latest_call_{0};  ///< `call_`, to watch without the lock
  std::atomic<std::size_t> next_{0};           ///< the first task not begun
  std::atomic<std::size_t> done_{0};           ///< tasks ended
  std::vector<std::thread> threads_;
};

/// Formats the pieces of a text with a SourceFormatter on a thread of its own, one piece behind
/// its caller: the caller hands over the next piece, then takes the layout of the one before,
/// and writes it out while the next is formatted. A layout that outgrows its piece's size (deep
/// indentation) is taken in chunks of about that size, one written while the next is made.
class FormattingThread {
 public:
  /// Takes over `formatter`'s chunks.
  explicit FormattingThread(SourceFormatter& formatter);
  /// Waits for the piece being formatted, if any, and ends the thread.
  ~FormattingThread();
  FormattingThread(const FormattingThread&) = delete;
  FormattingThread& operator=(const FormattingThread&) = delete;

  /// Hands over the next piece, which must stay as it is until its layout is taken; waits while
  /// the piece handed over before is not begun.
  void submit(std::string_view piece);
  /// Hands over the end of the text (SourceFormatter::finish); its layout is taken as a piece's.
  void submit_end();
  struct Layout {
    std::string& bytes;  ///< the caller's until the next take(), which it may empty
    bool binary;         ///< the formatter had found a NUL byte by the end of its piece
    bool chunk;          ///< a chunk of the piece's layout: the rest comes with the next take()
  };
  /// Waits for the layout of the oldest piece handed over and not taken, or for the next chunk
  /// of it, and returns it. An exception the formatter threw comes out here.
  Layout take();

 private:
  void format_pieces();
  /// On the formatter's thread: gives `chunk` to the caller once it is done with the chunk
  /// before, and empties it.
  void hand_over(std::string& chunk);

  SourceFormatter& formatter_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string layouts_[2];           ///< by the number of the piece, alternately
  bool binary_[2] = {false, false};  ///< as formatter.binary() after that piece
  std::string_view waiting_;         ///< the piece handed over and not begun
  bool piece_waiting_ = false;
  bool end_waiting_ = false;
  std::size_t submitted_ = 0;     ///< pieces (and end) handed over
  std::size_t formatted_ = 0;     ///< of them, laid out
  std::size_t taken_ = 0;         ///< of them, taken
  std::string spare_;             ///< the chunk handed over, while the next is made
  std::string* chunk_ = nullptr;  ///< `spare_` while it waits or is taken
  bool chunk_taken_ = false;      ///< the caller has `chunk_` until its next take()
  std::exception_ptr failure_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace velt
#endif
