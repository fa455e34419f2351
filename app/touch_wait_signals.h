#pragma once

#include "transport/hid_device_list.h"

namespace tolvane::app {

// Ctrl+C and SIGTERM while the key waits for a touch: instead of ending the program there and
// leaving the key waiting for a touch nobody will give, they ask `session` to cancel, so that
// the exchange sends CTAPHID_CANCEL and the command ends as for a declined touch (exit 5). A
// second signal ends the program at once, for a key that ignores the cancel. Before the touch
// wait begins, and after the object is gone, the signals do what they did before.
// The command line's single session only: the handler reaches it through one process-wide
// pointer, since a signal handler can reach nothing else.
class TouchWaitSignals {
 public:
  explicit TouchWaitSignals(transport::HidDeviceList& session);
  ~TouchWaitSignals();
  TouchWaitSignals(const TouchWaitSignals&) = delete;
  TouchWaitSignals& operator=(const TouchWaitSignals&) = delete;

  // The key has begun to wait for a touch: the signals now cancel. Called again, nothing.
  void TouchWaitBegins();
  // True once a signal has asked for the cancel.
  bool Interrupted() const;

 private:
  bool armed_ = false;
};

}  // namespace tolvane::app
