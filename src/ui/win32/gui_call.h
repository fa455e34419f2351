#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tolvane::ui::win32 {

// Runs a piece of work on the window's thread and blocks the calling thread until it is done,
// the way SendMessage does, without the window thread ever waiting for the caller: the caller
// leaves the work here, `wake` posts a message to the window, and the window's handler of that
// message calls RunPending. Calls made on the window's thread itself run at once. Once
// abandoned (the window is closing), waiting callers return and new calls do nothing.
class GuiCall {
 public:
  // `wake` is called from the calling thread; it must make the window thread call RunPending.
  explicit GuiCall(std::function<void()> wake);

  // Binds the window's thread: the thread that constructs the window.
  void SetGuiThread(std::thread::id id) { gui_ = id; }

  // Runs `work` on the window thread; false when it did not run (abandoned).
  bool Run(const std::function<void()>& work);
  // On the window thread: runs the work a caller left, if any.
  void RunPending();
  // Makes every later Run, and a waiting one whose work has not started, return false at once.
  // A caller whose work runs waits for it to end: the work may use what the caller holds.
  void Abandon();
  // On the window thread: the work of a caller runs now (a box is open).
  bool Running() const;

 private:
  const std::function<void()> wake_;
  std::thread::id gui_ = std::this_thread::get_id();
  // One caller at a time: the worker is the only thread that asks.
  std::mutex callers_;
  mutable std::mutex mutex_;
  std::condition_variable done_;
  const std::function<void()>* pending_ = nullptr;
  bool running_ = false;
  bool finished_ = false;
  bool abandoned_ = false;
};

}  // namespace tolvane::ui::win32
