#pragma once

#include <cstdint>
#include <string>

#include "base/secure_buffer.h"
#include "model/tips.h"

namespace tolvane::model {

// Message boxes and the PIN entry, as the logic asks for them. Every box carries the
// application's name as caption. Implementations: Qt, terminal, scripted (tests).
class Prompts {
 public:
  virtual ~Prompts() = default;
  // Error icon, OK button.
  virtual void ShowError(const std::string& text) = 0;
  // Warning (exclamation) icon, OK button.
  virtual void ShowWarning(const std::string& text) = 0;
  // Warning icon, OK and Cancel; true when OK was chosen.
  virtual bool AskOkCancel(const std::string& text) = 0;
  // The question before a test registration, asked when the user starts a fetch from its list's
  // tips. The tips' own text as an OK/Cancel question unless a port words it its own way.
  virtual bool AskFetchConfirmation() { return AskOkCancel(kTipsText); }
  // The PIN entry dialog; true when confirmed with OK. The PIN arrives as UTF-8 in a buffer
  // that wipes itself; it is emptied on cancel.
  virtual bool AskPin(base::SecureBuffer* pin) = 0;
};

// The desktop shell: opens a file with its default handler, or an address in the browser.
class Shell {
 public:
  virtual ~Shell() = default;
  // False when the desktop could not hand it on (no handler, no browser, nothing started).
  virtual bool Open(const std::string& pathOrAddress) = 0;
};

// Milliseconds and sleeping, so that time can be faked in tests.
class Clock {
 public:
  virtual ~Clock() = default;
  // A millisecond counter that wraps like a 32-bit tick count.
  virtual uint32_t NowMs() = 0;
  virtual void SleepMs(uint32_t ms) = 0;
};

// The real clock.
class SystemClock : public Clock {
 public:
  uint32_t NowMs() override;
  void SleepMs(uint32_t ms) override;
};

}  // namespace tolvane::model
