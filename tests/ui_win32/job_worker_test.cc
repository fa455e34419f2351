/*
 * Tests JobWorker, which runs queued jobs one at a time and in order on a single thread other than
 * the caller's, calling the start callback with the job's status text before each job and the end
 * callback after it. Busy is true while a job runs or is queued, Waiting counts queued jobs that
 * have not started, and Stop waits for the running job, drops the queued ones and leaves later
 * Enqueue calls without effect. Null callbacks are accepted. Journal collects lines from any
 * thread and lets the test block until enough have arrived.
 */
#include "ui/win32/job_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tolvane::ui::win32 {
namespace {

// What the worker's callbacks and jobs saw, in order, from whichever thread.
class Journal {
 public:
  void Add(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
    changed_.notify_all();
  }
  // Returns a copy of every line once at least `count` exist, so extra lines would also show up in
  // the comparison.
  std::vector<std::string> WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return lines_.size() >= count; });
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

TEST(JobWorkerTest, JobsRunOneAtATimeInOrderOnOneOtherThread) {
  Journal journal;
  std::vector<std::thread::id> threads;
  std::mutex threadsMutex;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  JobWorker worker([&](const std::string& status) { journal.Add("start " + status); },
                   [&] { journal.Add("end"); });
  for (const char* name : {"a", "b", "c"}) {
    worker.Enqueue(name, [&, name] {
      // fetch_add returns the count before this job, so anything but zero means two jobs ran at
      // once.
      if (running.fetch_add(1) != 0) overlapped = true;
      {
        std::lock_guard<std::mutex> lock(threadsMutex);
        threads.push_back(std::this_thread::get_id());
      }
      // Yielding gives another job a chance to overlap if the worker allowed it.
      std::this_thread::yield();
      journal.Add(std::string("run ") + name);
      running.fetch_sub(1);
    });
  }
  const std::vector<std::string> expected = {"start a", "run a",   "end",   "start b", "run b",
                                             "end",     "start c", "run c", "end"};
  // Start, run and end must interleave strictly per job, proving each callback brackets its own
  // job.
  EXPECT_EQ(journal.WaitFor(expected.size()), expected);
  EXPECT_FALSE(overlapped);
  ASSERT_EQ(threads.size(), 3u);
  EXPECT_EQ(threads[0], threads[1]);
  EXPECT_EQ(threads[1], threads[2]);
  // The jobs must not run on the thread that enqueued them.
  EXPECT_NE(threads[0], std::this_thread::get_id());
}

TEST(JobWorkerTest, BusyWhileAJobRunsOrWaits) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> entered;
  // No callbacks at all, to show that null ones are accepted.
  JobWorker worker(nullptr, nullptr);
  EXPECT_FALSE(worker.Busy());
  worker.Enqueue("", [&] {
    entered.set_value();
    released.wait();
  });
  // Waiting until the job has started makes Busy be checked while it runs.
  entered.get_future().wait();
  EXPECT_TRUE(worker.Busy());
  release.set_value();
  worker.Stop();
  EXPECT_FALSE(worker.Busy());
}

TEST(JobWorkerTest, StopWaitsForTheRunningJobAndDropsTheRest) {
  std::promise<void> entered;
  std::atomic<bool> release{false};
  std::atomic<int> ran{0};
  JobWorker worker(nullptr, nullptr);
  worker.Enqueue("", [&] {
    entered.set_value();
    while (!release) std::this_thread::yield();
    ++ran;
  });
  // This job stays queued behind the blocked first one.
  worker.Enqueue("", [&] { ran += 10; });
  entered.get_future().wait();
  // The running job is not counted as waiting.
  EXPECT_EQ(worker.Waiting(), 1u);
  // Stop runs on its own thread because it blocks until the running job ends, which needs
  // `release` from this one.
  std::thread stopper([&] { worker.Stop(); });
  // Stop has dropped the waiting job once none waits; only then may the running one end.
  while (worker.Waiting() != 0) std::this_thread::yield();
  release = true;
  stopper.join();
  // Only the first job ran; the dropped one never added its 10.
  EXPECT_EQ(ran, 1);
  // Enqueued after Stop, this job must not run.
  worker.Enqueue("", [&] { ran += 100; });
  EXPECT_FALSE(worker.Busy()) << "nothing is queued after Stop";
  worker.Stop();
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace tolvane::ui::win32
