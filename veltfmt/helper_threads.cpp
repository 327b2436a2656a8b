#include "veltfmt/helper_threads.h"

#if VELT_HAS_THREADS

#include <limits>
#include <new>
#include <system_error>

namespace velt {

namespace {

/// Tells the processor that this thread waits in a loop.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

/// How many times a helper looks for the next call before it sleeps: some tens of microseconds.
constexpr int looks_before_sleeping = 4000;

}  // namespace

HelperThreads::HelperThreads(std::size_t count) {
  // Where fewer threads are to be had (no room for another stack, say), those started do the
  // work: thrown on, the failure would leave them running with no destructor to end them.
  try {
    for (std::size_t i = 1; i < count; ++i) threads_.emplace_back([this] { help(); });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {}
}

HelperThreads::~HelperThreads() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  call_waiting_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void HelperThreads::run(std::size_t tasks, const std::function<void(std::size_t)>& task) {
  {
    std::unique_lock lock(mutex_);
    // Threads still taking the last call's tasks must be done before the call changes.
    while (taking_ != 0) {
      lock.unlock();
      relax();
      lock.lock();
    }
    task_ = &task;
    tasks_ = tasks;
    next_.store(0, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    failure_ = nullptr;
    ++call_;
    latest_call_.store(call_, std::memory_order_release);
    ++taking_;
  }
  call_waiting_.notify_all();
  take_tasks(&task, tasks);
  while (done_.load(std::memory_order_acquire) < tasks) relax();
  const std::lock_guard lock(mutex_);
  if (failure_) std::rethrow_exception(failure_);
}

void HelperThreads::help() {
  std::uint64_t seen = 0;
  while (true) {
    for (int look = 0;
         look < looks_before_sleeping && latest_call_.load(std::memory_order_acquire) == seen;
         ++look) {
      relax();
    }
    const std::function<void(std::size_t)>* task = nullptr;
    std::size_t tasks = 0;
    {
      std::unique_lock lock(mutex_);
      call_waiting_.wait(lock, [&] { return stopping_ || call_ != seen; });
      if (stopping_) return;
      seen = call_;
      task = task_;
      tasks = tasks_;
      ++taking_;
    }
    take_tasks(task, tasks);
  }
}

void HelperThreads::take_tasks(const std::function<void(std::size_t)>* task, std::size_t tasks) {
  // A thread that comes late finds the tasks all taken: it never runs one of an ended call.
  for (std::size_t number = next_.fetch_add(1, std::memory_order_relaxed); number < tasks;
       number = next_.fetch_add(1, std::memory_order_relaxed)) {
    try {
      (*task)(number);
    } catch (...) {
      const std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
    done_.fetch_add(1, std::memory_order_release);
  }
  const std::lock_guard lock(mutex_);
  --taking_;
}

FormattingThread::FormattingThread(SourceFormatter& formatter) : formatter_(formatter) {
  // Only when the layout outgrows the room its piece gives it: no wait for a tidy program.
  formatter_.hand_over_chunks([this](std::string& chunk) { hand_over(chunk); },
                              std::numeric_limits<std::size_t>::max());
  thread_ = std::thread([this] { format_pieces(); });
}

FormattingThread::~FormattingThread() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void FormattingThread::submit(std::string_view piece) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !piece_waiting_ || failure_; });
  waiting_ = piece;
  piece_waiting_ = true;
  ++submitted_;
  changed_.notify_all();
}

void FormattingThread::submit_end() {
  const std::lock_guard lock(mutex_);
  end_waiting_ = true;
  ++submitted_;
  changed_.notify_all();
}

FormattingThread::Layout FormattingThread::take() {
  std::unique_lock lock(mutex_);
  if (chunk_taken_) {
    // The caller is done with the chunk it took: the formatter goes on.
    chunk_ = nullptr;
    chunk_taken_ = false;
    changed_.notify_all();
  }
  changed_.wait(lock, [this] { return formatted_ > taken_ || chunk_ != nullptr || failure_; });
  if (failure_) std::rethrow_exception(failure_);
  if (chunk_ != nullptr) {
    chunk_taken_ = true;
    return Layout{*chunk_, false, true};
  }
  const std::size_t slot = taken_++ % 2;
  changed_.notify_all();  // the slot of the layout taken before is free
  return Layout{layouts_[slot], binary_[slot], false};
}

void FormattingThread::hand_over(std::string& chunk) {
  std::unique_lock lock(mutex_);
  // One chunk at a time is out: the formatter goes on with the next while it is written.
  changed_.wait(lock, [this] { return chunk_ == nullptr || stopping_; });
  if (!stopping_) {
    // No one takes it once the caller is gone: it is let go of, so memory stays bounded.
    spare_.swap(chunk);
    chunk_ = &spare_;
    changed_.notify_all();
  }
  chunk.clear();
}

void FormattingThread::format_pieces() {
  std::unique_lock lock(mutex_);
  while (true) {
    // A piece is begun once the layout before it is taken: the caller is then done with the
    // one before that, whose buffer the piece's layout goes to.
    changed_.wait(lock, [this] {
      return stopping_ || ((piece_waiting_ || end_waiting_) && formatted_ <= taken_);
    });
    if (stopping_) return;
    const bool end = !piece_waiting_;
    const std::string_view piece = waiting_;
    piece_waiting_ = false;
    if (end) end_waiting_ = false;
    const std::size_t slot = formatted_ % 2;
    std::string& layout = layouts_[slot];
    lock.unlock();
    changed_.notify_all();  // a piece may be handed over again
    std::exception_ptr failure;
    try {
      layout.clear();
      if (end) {
        formatter_.finish(layout);
      } else {
        formatter_.feed(piece, layout);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    const bool binary = formatter_.binary();
    lock.lock();
    if (failure) failure_ = failure;
    binary_[slot] = binary;
    ++formatted_;
    changed_.notify_all();
  }
}

}  // namespace velt

#endif
