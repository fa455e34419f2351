#include "ui/win32/gui_call.h"

#include <utility>

namespace tolvane::ui::win32 {

GuiCall::GuiCall(std::function<void()> wake) : wake_(std::move(wake)) {}

bool GuiCall::Run(const std::function<void()>& work) {
  if (std::this_thread::get_id() == gui_) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (abandoned_) return false;
    }
    work();
    return true;
  }
  std::lock_guard<std::mutex> caller(callers_);
  std::unique_lock<std::mutex> lock(mutex_);
  if (abandoned_) return false;
  pending_ = &work;
  finished_ = false;
  lock.unlock();
  wake_();
  lock.lock();
  done_.wait(lock, [this] { return finished_ || (abandoned_ && !running_); });
  const bool ran = finished_;
  pending_ = nullptr;
  return ran;
}

void GuiCall::RunPending() {
  const std::function<void()>* work = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (abandoned_ || pending_ == nullptr || finished_ || running_) return;
    // The caller waits while running_ is set, so `work` stays alive while it runs. A modal box
    // inside it runs a nested message loop that may deliver another wake message: running_
    // keeps the same work from running twice.
    work = pending_;
    running_ = true;
  }
  (*work)();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    finished_ = true;
  }
  done_.notify_all();
}

bool GuiCall::Running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

void GuiCall::Abandon() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    abandoned_ = true;
  }
  done_.notify_all();
}

}  // namespace tolvane::ui::win32
