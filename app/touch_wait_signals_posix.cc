#include <signal.h>

#include <atomic>
#include <cstddef>
#include <iterator>

#include "touch_wait_signals.h"

namespace tolvane::app {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

// What the handler may touch: lock-free atomics only, which are async-signal-safe.
static_assert(std::atomic<transport::HidDeviceList*>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<transport::HidDeviceList*> waitingSession{nullptr};
std::atomic<bool> interrupted{false};

struct sigaction previous[std::size(kSignals)];

void CancelTouchWait(int) {
  interrupted.store(true);
  if (transport::HidDeviceList* session = waitingSession.load()) session->RequestCancel();
}

}  // namespace

TouchWaitSignals::TouchWaitSignals(transport::HidDeviceList& session) {
  interrupted.store(false);
  waitingSession.store(&session);
}

void TouchWaitSignals::TouchWaitBegins() {
  if (armed_) return;
  armed_ = true;
  struct sigaction cancel {};
  cancel.sa_handler = CancelTouchWait;
  sigemptyset(&cancel.sa_mask);
  // SA_RESETHAND: the second signal has its default action again. SA_RESTART keeps the calls the
  // signal lands in going; the exchange sees the request at its next read slice.
  cancel.sa_flags = SA_RESETHAND | SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    ::sigaction(kSignals[i], nullptr, &previous[i]);
    // A signal ignored (nohup) stays ignored.
    if (previous[i].sa_handler != SIG_IGN) ::sigaction(kSignals[i], &cancel, nullptr);
  }
}

TouchWaitSignals::~TouchWaitSignals() {
  if (armed_) {
    for (size_t i = 0; i < std::size(kSignals); ++i)
      ::sigaction(kSignals[i], &previous[i], nullptr);
  }
  waitingSession.store(nullptr);
}

bool TouchWaitSignals::Interrupted() const {
  return interrupted.load();
}

}  // namespace tolvane::app
