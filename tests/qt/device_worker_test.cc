/*
 * Tests DeviceWorker's queue. Jobs enqueued from the GUI thread run one after another, in order,
 * on a thread other than the GUI thread. jobStarted is emitted per job with its name, and idle is
 * emitted once the queue drains. Stop waits for the running job and drops the ones still queued,
 * and a job enqueued after Stop does not run.
 */
#include "ui/qt/device_worker.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "qt/qt_test_support.h"

namespace tolvane::ui::qt {
namespace {

class DeviceWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override { qt_test::App(); }
};

// A job that waits until the test opens it.
class Gate {
 public:
  // Marks itself entered and notifies before blocking, so Entered() turns true while the job is
  // held. It returns once Open has been called, whether that came before or after.
  void Wait() {
    std::unique_lock lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool Entered() {
    std::lock_guard lock(mutex_);
    return entered_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Both flags are guarded by mutex_: entered_ is set by Wait and open_ by Open.
  bool entered_ = false;
  bool open_ = false;
};

TEST_F(DeviceWorkerTest, RunsJobsOneAtATimeInOrderOffTheGuiThread) {
  DeviceWorker worker;
  QSignalSpy started(&worker, &DeviceWorker::jobStarted);
  QSignalSpy idle(&worker, &DeviceWorker::idle);
  Gate gate;
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  std::atomic<bool> onGuiThread{false};
  QThread* gui = QThread::currentThread();

  auto job = [&](int n, bool hold) {
    return [&, n, hold] {
      // Counts the jobs inside their bodies; a non-zero count on entry means two jobs overlapped.
      if (running.fetch_add(1) != 0) overlapped = true;
      if (QThread::currentThread() == gui) onGuiThread = true;
      if (hold) gate.Wait();
      {
        std::lock_guard lock(mutex);
        order.push_back(n);
      }
      running.fetch_sub(1);
    };
  };
  worker.Enqueue("first", job(1, true));
  worker.Enqueue("second", job(2, false));
  worker.Enqueue("third", job(3, false));
  // The worker counts as busy as soon as jobs are queued.
  EXPECT_TRUE(worker.Busy());

  // The GUI thread keeps running its loop while the first job is held.
  ASSERT_TRUE(qt_test::WaitFor([&] { return gate.Entered(); }));
  EXPECT_TRUE(worker.Busy());
  // While the first job is held, the others have not started.
  EXPECT_EQ(started.count(), 1);
  gate.Open();

  ASSERT_TRUE(qt_test::WaitFor([&] { return idle.count() == 1; }));
  EXPECT_FALSE(worker.Busy());
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(overlapped);
  EXPECT_FALSE(onGuiThread);
  ASSERT_EQ(started.count(), 3);
  EXPECT_EQ(started.at(1).at(0).toString(), "second");
}

TEST_F(DeviceWorkerTest, StopWaitsForTheRunningJobAndDropsTheQueue) {
  DeviceWorker worker;
  Gate gate;
  std::atomic<bool> firstDone{false};
  std::atomic<bool> secondRan{false};
  worker.Enqueue({}, [&] {
    gate.Wait();
    firstDone = true;
  });
  worker.Enqueue({}, [&] { secondRan = true; });
  ASSERT_TRUE(qt_test::WaitFor([&] { return gate.Entered(); }));

  // Opens the gate 50 ms later from another thread, so Stop is called while the first job is still
  // blocked and must wait for it.
  std::thread opener([&] {
    QThread::msleep(50);
    gate.Open();
  });
  worker.Stop();
  opener.join();
  EXPECT_TRUE(firstDone);
  EXPECT_FALSE(secondRan);
  EXPECT_FALSE(worker.Busy());
  worker.Enqueue({}, [&] { secondRan = true; });
  // Lets any queued events run; the job enqueued after Stop must still stay unrun.
  QCoreApplication::processEvents();
  EXPECT_FALSE(secondRan);
}

}  // namespace
}  // namespace tolvane::ui::qt
