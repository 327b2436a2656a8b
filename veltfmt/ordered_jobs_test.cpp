/*
 * Runs run_in_order on small numbered tasks and checks the order of the results, the limits on
 * threads and outstanding tasks, and what a failing task does. run_tasks does the common work: its
 * callbacks hand out numbers, sleep for varied times and record what they see in an Observed,
 * which the tests then examine. Callbacks that run on the calling thread need no lock, while those
 * on workers record under a mutex. The decision to add a worker is also tested alone, with exact
 * figures, since thread timing cannot pin it down.
 */
#include "veltfmt/ordered_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <stdexcept>

namespace velt {
namespace {

/// Runs `count` tasks, each taking a random few hundred microseconds, on `jobs` threads, and
/// records what was seen.
struct Observed {
  // Like `most_outstanding`, touched only on the calling thread; the two sets are filled by the
  // workers under the lock in run_tasks.
  std::vector<int> finished;  ///< task numbers in the order `finish` got them
  std::set<int> workers;
  int most_outstanding = 0;  ///< the most tasks taken and not yet finished
  std::set<std::thread::id> work_threads;
};

Observed run_tasks(JobCount jobs, int count) {
  Observed seen;
  // Seeded from the arguments alone, so a repeated run gets the same delays of 0 to 399
  // microseconds. Uneven delays make later tasks end before earlier ones, which is what puts the
  // ordering to the test.
  std::mt19937 random(static_cast<unsigned>(jobs.most * 7919 + count));
  std::vector<int> delays(static_cast<std::size_t>(count));
  for (int& delay : delays) delay = static_cast<int>(random() % 400);
  int given = 0;
  std::mutex mutex;
  run_in_order<int, int>(
      jobs,
      [&](int& task) {
        if (given == count) return false;
        task = given++;
        // Tasks handed out less tasks finished. With 3 jobs the window holds 6, so the count may
        // reach 6 before the first result is taken.
        seen.most_outstanding =
            std::max(seen.most_outstanding, given - static_cast<int>(seen.finished.size()));
        return true;
      },
      [&](int worker, int& task) {
        // The sleep comes before the lock: held during it, the mutex would make the tasks run one
        // after another.
        std::this_thread::sleep_for(
            std::chrono::microseconds(delays[static_cast<std::size_t>(task)]));
        std::lock_guard lock(mutex);
        seen.workers.insert(worker);
        seen.work_threads.insert(std::this_thread::get_id());
        // A result derived from its task lets `finish` notice one paired with the wrong task.
        return task * 10;
      },
      [&](int& task, int& result) {
        EXPECT_EQ(result, task * 10);
        seen.finished.push_back(task);
      });
  return seen;
}

Observed run_tasks(int jobs, int count) { return run_tasks(JobCount{jobs, false}, count); }

TEST(OrderedJobs, ResultsComeInTheOrderOfTheTasksWhateverTheJobs) {
  for (const int jobs : {1, 2, 3, 8}) {
    const Observed seen = run_tasks(jobs, 200);
    std::vector<int> in_order(200);
    for (int i = 0; i < 200; ++i) in_order[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(seen.finished, in_order) << jobs << " jobs";
    EXPECT_LE(seen.most_outstanding, 2 * jobs) << jobs << " jobs";
    EXPECT_LE(static_cast<int>(seen.workers.size()), jobs);
    // Workers are numbered from 0, so the highest number in the sorted set must stay below the
    // number of jobs.
    EXPECT_LT(*seen.workers.rbegin(), jobs);
  }
}

TEST(OrderedJobs, SeveralJobsWorkOnOtherThreadsAndOneJobOnTheCallersOwn) {
  const Observed one = run_tasks(1, 20);
  EXPECT_EQ(one.work_threads, std::set<std::thread::id>{std::this_thread::get_id()});
  const Observed four = run_tasks(4, 200);
  // The exact number is left open, because how many workers get a task depends on scheduling.
  EXPECT_GT(four.work_threads.size(), 1u);
  EXPECT_EQ(four.work_threads.count(std::this_thread::get_id()), 0u);
}

TEST(OrderedJobs, AFailedTaskStopsTheRunAtItsTurnAfterTheTasksBeforeIt) {
  for (const int jobs : {1, 4}) {
    int given = 0;
    std::vector<int> finished;
    // Wrapped in a lambda because EXPECT_THROW is a macro and would split its argument at the
    // comma in `<int, int>`.
    const auto run = [&] {
      run_in_order<int, int>(
          jobs,
          [&](int& task) {
            task = given++;
            return task < 100;
          },
          [](int, int& task) {
            if (task == 30) throw std::runtime_error("task 30");
            return task;
          },
          [&](int& task, int&) { finished.push_back(task); });
    };
    EXPECT_THROW(run(), std::runtime_error);
    // Exactly tasks 0 to 29 are finished. With 4 jobs, later tasks may already have been worked on
    // when task 30 has its turn, but their results are dropped. The assertion also guards `back()`
    // against an empty vector.
    ASSERT_EQ(finished.size(), 30u) << jobs << " jobs";
    EXPECT_EQ(finished.back(), 29);
  }
}

TEST(OrderedJobs, JobsThatComeAsTheWorkPaysKeepTheOrderAndTheLimits) {
  for (const int jobs : {1, 2, 8}) {
    const Observed seen = run_tasks(JobCount{jobs, true}, 200);
    std::vector<int> in_order(200);
    for (int i = 0; i < 200; ++i) in_order[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(seen.finished, in_order) << jobs << " jobs";
    EXPECT_LE(seen.most_outstanding, 2 * jobs) << jobs << " jobs";
    EXPECT_LE(static_cast<int>(seen.work_threads.size()), jobs);
    EXPECT_LT(*seen.workers.rbegin(), jobs);
  }
}

TEST(OrderedJobs, WorkThatPaysForMoreThreadsGetsThem) {
  // Each task sleeps a millisecond or more: the tasks waiting are worth far more than a thread.
  int given = 0;
  std::mutex mutex;
  std::set<std::thread::id> threads;
  run_in_order<int, int>(
      JobCount{4, true},
      [&](int& task) {
        task = given++;
        return task < 100;
      },
      [&](int, int& task) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
        return task;
      },
      [](int&, int&) {});
  // Once one task of 1 ms is done and about 7 wait, a second worker would save 7 ms / (1 * 2) =
  // 3.5 ms, far above the 50 microseconds it is taken to cost.
  EXPECT_GT(threads.size(), 1u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST(OrderedJobs, AnotherWorkerPaysWhenTheWorkWaitingSavesMoreThanItCosts) {
  using std::chrono::microseconds;
  struct Case {
    std::size_t waiting;
    std::size_t workers;
    std::size_t done;
    microseconds spent;
    bool pays;
  };
  // The saving is waiting * spent / done / (workers * (workers + 1)). For the 45 us tasks that is
  // 1350 / 20 = 67.5 us with 4 workers, but 1350 / 30 = 45 us with 5, below the cost of 50. The
  // last two rows sit on the limit: 100 / 2 = 50 is not enough, as the saving must exceed the
  // cost, while 101 / 2 = 50.5 is.
  const Case cases[] = {
      {1, 0, 0, microseconds(0), true},    // the first worker, whatever is known
      {0, 0, 0, microseconds(0), false},   // nothing to do
      {30, 1, 0, microseconds(0), false},  // nothing done, nothing known
      // 10 tasks of 20 us: 200 us of work, 100 us saved by a second worker, 33 by a third.
      {10, 1, 5, microseconds(100), true},
      {10, 2, 5, microseconds(100), false},
      // 30 tasks of 45 us (files of 16 KB): up to five workers.
      {30, 4, 10, microseconds(450), true},
      {30, 5, 10, microseconds(450), false},
      // Tasks of a second each pay for many.
      {30, 20, 1, microseconds(1000000), true},
      {1, 1, 1, microseconds(100), false},
      {1, 1, 1, microseconds(101), true},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(another_worker_pays(test.waiting, test.workers, test.done, test.spent), test.pays)
        << test.waiting << " waiting, " << test.workers << " workers, " << test.done << " done in "
        << test.spent.count() << " us";
  }
}

}  // namespace
}  // namespace velt
