#include "veltfmt/helper_threads.h"

#if VELT_HAS_THREADS

namespace velt {

HelperThreads::HelperThreads(std::size_t count) {
  for (std::size_t i = 1; i < count; ++i) threads_.emplace_back([this] { help(); });
}

HelperThreads::~HelperThreads() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_waiting_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void HelperThreads::run(std::size_t tasks, const std::function<void(std::size_t)>& task) {
  std::unique_lock lock(mutex_);
  task_ = &task;
  tasks_ = tasks;
  next_ = 0;
  failure_ = nullptr;
  work_waiting_.notify_all();
  take_tasks(lock);
  work_done_.wait(lock, [this] { return running_ == 0; });
  task_ = nullptr;
  if (failure_) std::rethrow_exception(failure_);
}

void HelperThreads::help() {
  std::unique_lock lock(mutex_);
  while (true) {
    work_waiting_.wait(lock, [this] { return stopping_ || (task_ != nullptr && next_ < tasks_); });
    if (stopping_) return;
    take_tasks(lock);
  }
}

void HelperThreads::take_tasks(std::unique_lock<std::mutex>& lock) {
  while (task_ != nullptr && next_ < tasks_) {
    const std::size_t number = next_++;
    ++running_;
    const std::function<void(std::size_t)>& task = *task_;
    lock.unlock();
    std::exception_ptr failure;
    try {
      task(number);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure && !failure_) failure_ = failure;
    if (--running_ == 0 && next_ == tasks_) work_done_.notify_all();
  }
}

FormattingThread::FormattingThread(SourceFormatter& formatter)
    : formatter_(formatter), thread_([this] { format_pieces(); }) {}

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
  changed_.wait(lock, [this] { return formatted_ > taken_ || failure_; });
  if (failure_) std::rethrow_exception(failure_);
  const std::size_t slot = taken_++ % 2;
  changed_.notify_all();  // the slot of the layout taken before is free
  return Layout{layouts_[slot], binary_[slot]};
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
