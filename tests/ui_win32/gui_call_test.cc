/*
 * Tests GuiCall, which hands work from any thread to the window thread: Run invokes the wake
 * callback given at construction, here posting to FakeQueue, and blocks until the test thread,
 * standing in as the window thread, calls RunPending and the work runs; Run then returns true.
 * Called on the window thread itself, Run runs the work at once without waking. Abandon makes a
 * waiting Run return false and refuses every later Run, but while work is already running the
 * caller is not released before it ends. A repeated RunPending must not run the same work twice.
 */
#include "ui/win32/gui_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace tolvane::ui::win32 {
namespace {

// Stands in for the window's message queue: `wake` posts, the "window thread" (the test's own)
// pumps.
class FakeQueue {
 public:
  void Post() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++posted_;
    changed_.notify_all();
  }
  // Waits for a posted wake message and takes it.
  void WaitAndTake() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate handles a wake posted before the wait began and spurious wakeups.
    changed_.wait(lock, [this] { return posted_ > 0; });
    --posted_;
  }
  int posted() {
    std::lock_guard<std::mutex> lock(mutex_);
    return posted_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int posted_ = 0;
};

TEST(GuiCallTest, WorkRunsOnTheWindowThreadWhileTheCallerWaits) {
  FakeQueue queue;
  GuiCall call([&] { queue.Post(); });
  std::thread::id ranOn;
  auto caller = std::async(std::launch::async,
                           [&] { return call.Run([&] { ranOn = std::this_thread::get_id(); }); });
  // RunPending is called only after the wake, so the work is surely pending when it runs.
  queue.WaitAndTake();
  call.RunPending();
  // Blocks until Run has returned its result.
  EXPECT_TRUE(caller.get());
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(GuiCallTest, OnTheWindowThreadWorkRunsAtOnce) {
  FakeQueue queue;
  GuiCall call([&] { queue.Post(); });
  int ran = 0;
  EXPECT_TRUE(call.Run([&] { ++ran; }));
  EXPECT_EQ(ran, 1);
  // Work run inline needs no wake, so nothing was posted.
  EXPECT_EQ(queue.posted(), 0);
}

TEST(GuiCallTest, AWakeSeenTwiceRunsTheWorkOnce) {
  FakeQueue queue;
  GuiCall call([&] { queue.Post(); });
  std::atomic<int> ran{0};
  auto caller = std::async(std::launch::async, [&] {
    return call.Run([&] {
      ++ran;
      // A modal box's nested loop delivers the wake again while the work runs.
      call.RunPending();
    });
  });
  queue.WaitAndTake();
  call.RunPending();
  call.RunPending();
  EXPECT_TRUE(caller.get());
  EXPECT_EQ(ran, 1);
  // Once the work has finished, no call is reported as in progress.
  EXPECT_FALSE(call.Running());
}

TEST(GuiCallTest, AbandonReleasesAWaitingCallerAndRefusesLaterOnes) {
  FakeQueue queue;
  GuiCall call([&] { queue.Post(); });
  std::atomic<int> ran{0};
  auto caller = std::async(std::launch::async, [&] { return call.Run([&] { ++ran; }); });
  queue.WaitAndTake();
  // Abandon while the caller still waits and its work has not run.
  call.Abandon();
  EXPECT_FALSE(caller.get());
  // The abandoned work was dropped, so pumping now runs nothing.
  call.RunPending();
  EXPECT_EQ(ran, 0);
  EXPECT_FALSE(call.Run([&] { ++ran; })) << "on the window thread too";
  auto late = std::async(std::launch::async, [&] { return call.Run([&] { ++ran; }); });
  EXPECT_FALSE(late.get());
  EXPECT_EQ(ran, 0);
}

TEST(GuiCallTest, AbandonDuringTheWorkWaitsForItsEnd) {
  FakeQueue queue;
  GuiCall call([&] { queue.Post(); });
  std::atomic<bool> finished{false};
  std::atomic<bool> returnedEarly{false};
  auto caller = std::async(std::launch::async, [&] {
    const bool ran = call.Run([&] {
      // Abandon from inside the running work, on the window thread.
      call.Abandon();
      // The caller still holds what the work uses: it must not have returned yet.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      finished = true;
    });
    if (!finished) returnedEarly = true;
    return ran;
  });
  queue.WaitAndTake();
  call.RunPending();
  EXPECT_TRUE(caller.get());
  EXPECT_FALSE(returnedEarly);
}

}  // namespace
}  // namespace tolvane::ui::win32
