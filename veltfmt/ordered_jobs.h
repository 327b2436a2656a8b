#pragma once
// Work on many tasks in parallel, with the results taken in the order of the tasks: what a run
// prints is the same whatever the number of jobs.

#include <chrono>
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

/// How many threads run_in_order may start, and when.
struct JobCount {
  int most = 1;
  /// Whether a thread is started only when the work waiting pays for it (see
  /// another_worker_pays), rather than whenever a task waits for one.
  bool as_work_pays = false;
};

/// What one more worker is taken to cost: starting the thread, the memory it takes on, the
/// waking and waiting it adds to the others'.
inline constexpr std::chrono::nanoseconds worker_cost = std::chrono::microseconds(50);

/// Whether a worker more, beside `workers`, pays for itself when `waiting` tasks wait for one,
/// each taken to last as long as the `done` tasks done so far took on the average (`spent` in
/// all). Work that lasts W takes n workers W/n and one more W/(n+1): the newcomer saves
/// W/(n(n+1)), worth it when that is more than it costs. The first worker is always started;
/// before any task is done nothing is known, and no other is.
constexpr bool another_worker_pays(std::size_t waiting, std::size_t workers, std::size_t done,
                                   std::chrono::nanoseconds spent) {
  if (workers == 0) return waiting > 0;
  if (done == 0) return false;
  const double waiting_work =
      static_cast<double>(waiting) * static_cast<double>(spent.count()) / static_cast<double>(done);
  const double saved = waiting_work / (static_cast<double>(workers) * (workers + 1.0));
  return saved > static_cast<double>(worker_cost.count());
}

/// Runs `work(worker, task)` on each task that `next_task` gives (false: no more), on up to
/// `jobs.most` threads, and hands each task with its result to `finish` on the calling thread,
/// in the order `next_task` gave them. `worker` numbers the thread, from 0 to `jobs.most - 1`,
/// so that each thread can have its own resources. At most twice `jobs.most` tasks are taken
/// and not yet finished: memory holds no more results than that. Threads are started only
/// while tasks wait for one, and with `jobs.as_work_pays` only while they pay for themselves;
/// with `jobs.most` 1, or in a build without threads, everything runs on the calling thread.
/// An exception from `work` comes out of this call at that task's turn, and one from
/// `next_task` or `finish` at once; either way after every thread has ended.
template <typename Task, typename Result>
void run_in_order(JobCount jobs, const std::function<bool(Task&)>& next_task,
                  const std::function<Result(int worker, Task&)>& work,
                  const std::function<void(Task&, Result&)>& finish) {
  if (jobs.most <= 1 || !VELT_HAS_THREADS) {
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
  const std::size_t window_limit = 2 * static_cast<std::size_t>(jobs.most);
  std::size_t tasks_done = 0;  // with `as_work_pays`: how many, and how long they took
  std::chrono::nanoseconds time_spent{0};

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
      const auto began = jobs.as_work_pays ? std::chrono::steady_clock::now()
                                           : std::chrono::steady_clock::time_point{};
      try {
        slot.result.emplace(work(worker, slot.task));
      } catch (...) {
        slot.failure = std::current_exception();
      }
      const auto ended = jobs.as_work_pays ? std::chrono::steady_clock::now() : began;
      lock.lock();
      slot.done = true;
      ++tasks_done;
      time_spent += ended - began;
      // The calling thread waits only for the first: the others would wake it for nothing.
      if (&slot == &window.front()) slot_done.notify_one();
    }
  };
  // Where no more threads are to be had, the workers started take the tasks; without any,
  // the run cannot go on.
  const auto no_more_workers = [&] {
    if (workers.empty()) throw;
    jobs.most = static_cast<int>(workers.size());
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
        const std::size_t waiting = first_number + window.size() - next_to_start;
        if (idle_workers == 0 && workers.size() < static_cast<std::size_t>(jobs.most) &&
            (!jobs.as_work_pays ||
             another_worker_pays(waiting, workers.size(), tasks_done, time_spent))) {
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

/// Runs as above on up to `jobs` threads, started whenever a task waits for one.
template <typename Task, typename Result>
void run_in_order(int jobs, const std::function<bool(Task&)>& next_task,
                  const std::function<Result(int worker, Task&)>& work,
                  const std::function<void(Task&, Result&)>& finish) {
  run_in_order<Task, Result>(JobCount{jobs, false}, next_task, work, finish);
}

}  // namespace velt
