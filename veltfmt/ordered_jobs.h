#pragma once
// Work on many tasks in parallel, with the results taken in the order of the tasks: what a run
// prints is the same whatever the number of jobs.

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "veltfmt/thread_support.h"

#if VELT_HAS_THREADS
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#endif

namespace velt {

/// Runs `work(worker, task)` on each task that `next_task` gives (false: no more), on up to
/// `jobs` threads, and hands each task with its result to `finish` on the calling thread, in
/// the order `next_task` gave them. `worker` numbers the thread, from 0 to `jobs - 1`, so that
/// each thread can have its own resources. At most twice `jobs` tasks are taken and not yet
/// finished: memory holds no more results than that. Threads are started only while tasks wait
/// for one; with `jobs` 1, or in a build without threads, everything runs on the calling thread.
/// An exception from `work` comes out of this call at that task's turn, and one from
/// `next_task` or `finish` at once; either way after every thread has ended.
template <typename Task, typename Result>
void run_in_order(int jobs, const std::function<bool(Task&)>& next_task,
                  const std::function<Result(int worker, Task&)>& work,
                  const std::function<void(Task&, Result&)>& finish) {
  if (jobs <= 1 || !VELT_HAS_THREADS) {
    Task task;
    while (next_task(task)) {
      Result result = work(0, task);
      finish(task, result);
      task = Task{};
    }
    return;
  }
#if VELT_HAS_THREADS
  struct Slot {
    Task task;
    std::optional<Result> result;
    std::exception_ptr failure;
    bool done = false;
  };
  std::mutex mutex;
  std::condition_variable task_waiting;  // the workers wait on it
  std::condition_variable slot_done;     // the calling thread waits on it
  std::deque<Slot> window;               // the tasks taken and not yet finished, in order
  std::size_t first_number = 0;          // the number of window.front()
  std::size_t next_to_start = 0;         // the number of the first task no worker has begun
  int idle_workers = 0;
  bool stopping = false;
  std::vector<std::thread> workers;
  const std::size_t window_limit = 2 * static_cast<std::size_t>(jobs);

  const auto work_on_tasks = [&](int worker) {
    std::unique_lock lock(mutex);
    while (true) {
      ++idle_workers;
      task_waiting.wait(lock,
                        [&] { return stopping || next_to_start < first_number + window.size(); });
      --idle_workers;
      if (stopping) return;
      Slot& slot = window[next_to_start++ - first_number];
      lock.unlock();
      try {
        slot.result.emplace(work(worker, slot.task));
      } catch (...) {
        slot.failure = std::current_exception();
      }
      lock.lock();
      slot.done = true;
      slot_done.notify_one();
    }
  };
  // Where no more threads are to be had, the workers started take the tasks; without any,
  // the run cannot go on.
  const auto no_more_workers = [&] {
    if (workers.empty()) throw;
    jobs = static_cast<int>(workers.size());
    task_waiting.notify_one();
  };
  const auto start_worker = [&] {
    try {
      workers.emplace_back(work_on_tasks, static_cast<int>(workers.size()));
    } catch (const std::system_error&) {
      no_more_workers();
    } catch (const std::bad_alloc&) {
      no_more_workers();
    }
  };
  const auto end_workers = [&] {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    task_waiting.notify_all();
    for (std::thread& thread : workers) thread.join();
  };

  try {
    bool tasks_left = true;
    while (true) {
      while (tasks_left && window.size() < window_limit) {
        Task task;
        tasks_left = next_task(task);
        if (!tasks_left) break;
        std::lock_guard lock(mutex);
        window.push_back(Slot{std::move(task), std::nullopt, nullptr, false});
        if (idle_workers == 0 && workers.size() < static_cast<std::size_t>(jobs)) {
          start_worker();
        } else {
          task_waiting.notify_one();
        }
      }
      std::unique_lock lock(mutex);
      if (window.empty()) break;
      slot_done.wait(lock, [&] { return window.front().done; });
      Slot slot = std::move(window.front());
      window.pop_front();
      ++first_number;
      lock.unlock();
      if (slot.failure) std::rethrow_exception(slot.failure);
      finish(slot.task, *slot.result);
    }
  } catch (...) {
    end_workers();
    throw;
  }
  end_workers();
#endif
}

}  // namespace velt
