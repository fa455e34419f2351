#include <windows.h>

#include <atomic>

#include "touch_wait_signals.h"

namespace tolvane::app {

namespace {

// The console runs its control handler on a thread of its own; the session's cancel request is
// made for any thread.
std::atomic<transport::HidDeviceList*> waitingSession{nullptr};
std::atomic<bool> armed{false};
std::atomic<bool> cancelRequested{false};

BOOL WINAPI CancelTouchWait(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  transport::HidDeviceList* session = waitingSession.load();
  // Not waiting, or a second press: the default, which ends the program.
  if (session == nullptr || !armed.load() || cancelRequested.exchange(true)) return FALSE;
  session->RequestCancel();
  return TRUE;
}

}  // namespace

TouchWaitSignals::TouchWaitSignals(transport::HidDeviceList& session) {
  cancelRequested.store(false);
  waitingSession.store(&session);
  SetConsoleCtrlHandler(CancelTouchWait, TRUE);
}

void TouchWaitSignals::TouchWaitBegins() {
  armed_ = true;
  armed.store(true);
}

TouchWaitSignals::~TouchWaitSignals() {
  SetConsoleCtrlHandler(CancelTouchWait, FALSE);
  armed.store(false);
  waitingSession.store(nullptr);
}

bool TouchWaitSignals::Interrupted() const {
  return cancelRequested.load();
}

}  // namespace tolvane::app
