#pragma once

// Test doubles of the ports the logic uses to reach the user, the desktop and the clock.

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "base/secure_buffer.h"
#include "model/ports.h"
#include "support/private_tmpdir.h"

namespace tolvane::test_support {

// Records every message and answers questions and PIN entries from scripts. An unscripted
// question is answered Cancel and an unscripted PIN entry is cancelled, so a test that forgot a
// script sees the cancel path rather than a hang.
class ScriptedPrompts : public model::Prompts {
 public:
  enum class Kind { kError, kWarning, kQuestion, kPin };
  struct Message {
    Kind kind;
    std::string text;  // empty for a PIN entry
  };

  void ScriptAnswer(bool ok) { answers_.push_back(ok); }
  // A PIN entry confirmed with `pin`.
  void ScriptPin(const std::string& pin) { pins_.push_back({true, pin}); }
  // A PIN entry cancelled.
  void ScriptPinCancel() { pins_.push_back({false, {}}); }

  void ShowError(const std::string& text) override { messages.push_back({Kind::kError, text}); }
  void ShowWarning(const std::string& text) override { messages.push_back({Kind::kWarning, text}); }
  bool AskOkCancel(const std::string& text) override {
    messages.push_back({Kind::kQuestion, text});
    if (answers_.empty()) return false;
    const bool ok = answers_.front();
    answers_.pop_front();
    return ok;
  }
  bool AskPin(base::SecureBuffer* pin) override {
    messages.push_back({Kind::kPin, {}});
    if (pins_.empty() || !pins_.front().ok) {
      if (!pins_.empty()) pins_.pop_front();
      if (pin != nullptr) pin->Wipe();
      return false;
    }
    const std::string text = pins_.front().pin;
    pins_.pop_front();
    if (pin != nullptr) {
      pin->Assign(
          std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }
    return true;
  }

  // The texts of the messages of one kind, in order.
  std::vector<std::string> TextsOf(Kind kind) const {
    std::vector<std::string> texts;
    for (const Message& m : messages) {
      if (m.kind == kind) texts.push_back(m.text);
    }
    return texts;
  }

  std::vector<Message> messages;

 private:
  struct PinAnswer {
    bool ok;
    std::string pin;
  };
  std::deque<bool> answers_;
  std::deque<PinAnswer> pins_;
};

// Records what the logic asked the shell to open.
class RecordingShell : public model::Shell {
 public:
  bool Open(const std::string& pathOrAddress) override {
    opened.push_back(pathOrAddress);
    return opens;
  }
  std::vector<std::string> opened;
  bool opens = true;  // what Open answers
};

// Virtual time: SleepMs advances it at once; every NowMs call can also advance it by a fixed
// step, so a loop that polls the clock without sleeping still reaches its deadline.
class FakeClock : public model::Clock {
 public:
  explicit FakeClock(uint32_t startMs = 0, uint32_t stepPerReadMs = 0)
      : now_(startMs), step_(stepPerReadMs) {}

  uint32_t NowMs() override {
    const uint32_t now = now_;
    now_ += step_;
    return now;
  }
  void SleepMs(uint32_t ms) override {
    sleeps.push_back(ms);
    now_ += ms;
  }
  void Advance(uint32_t ms) { now_ += ms; }

  std::vector<uint32_t> sleeps;

 private:
  uint32_t now_;
  uint32_t step_;
};

// The three fakes together, for building a WindowState. While they live, the program's temporary
// files (the certificate files a fetch writes) go to a private directory that is removed with
// them; a test that counts those files makes its own directory after the ports.
struct FakePorts {
  PrivateTmpdir temporaryFiles;
  ScriptedPrompts prompts;
  RecordingShell shell;
  FakeClock clock;
};

}  // namespace tolvane::test_support
