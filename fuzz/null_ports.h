#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/secure_buffer.h"
#include "model/ports.h"
#include "model/window_state.h"

namespace tolvane::fuzz {

// A user who confirms every question and types PIN "123456"; messages go nowhere.
class NullPrompts : public model::Prompts {
 public:
  void ShowError(const std::string&) override {}
  void ShowWarning(const std::string&) override {}
  bool AskOkCancel(const std::string&) override { return true; }
  bool AskPin(base::SecureBuffer* pin) override {
    static constexpr uint8_t kPin[] = {'1', '2', '3', '4', '5', '6'};
    pin->Assign(std::span<const uint8_t>(kPin));
    return true;
  }
};

class NullShell : public model::Shell {
 public:
  bool Open(const std::string&) override { return true; }
};

// Virtual time: sleeping advances it at once, and so does every reading (by 50 ms), so a loop
// that polls the clock without sleeping still reaches its deadline in a few dozen turns.
class VirtualClock : public model::Clock {
 public:
  uint32_t NowMs() override { return now_ += 50; }
  void SleepMs(uint32_t ms) override { now_ += ms; }

 private:
  uint32_t now_ = 0;
};

// The window state on the null ports.
struct NullWindow {
  NullPrompts prompts;
  NullShell shell;
  VirtualClock clock;
  model::WindowState state{prompts, shell, clock};
};

}  // namespace tolvane::fuzz
