#pragma once

#include <string>
#include <vector>

#include "model/ports.h"
#include "report/recorded_message.h"

namespace tolvane::app {

// The command line's own wording of the question the window asks before a test registration.
inline constexpr char kTestRegistrationQuestion[] =
    "Make a test registration on the key? It will ask for a touch.";
// A PIN is needed, and there is neither a terminal to type it at nor --pin-stdin.
inline constexpr char kPinNeededText[] =
    "A PIN is needed: type it at the terminal or give it with --pin-stdin";

using report::RecordedMessage;

// Message boxes on the terminal: errors and warnings go to stderr, the question is answered by
// --yes or at the terminal, and the PIN is read without echo (or as one line of stdin).
class TerminalPrompts : public model::Prompts {
 public:
  TerminalPrompts(bool assumeYes, bool pinFromStdin)
      : assumeYes_(assumeYes), pinFromStdin_(pinFromStdin) {}

  void ShowError(const std::string& text) override;
  void ShowWarning(const std::string& text) override;
  bool AskOkCancel(const std::string& text) override;
  bool AskFetchConfirmation() override;
  bool AskPin(base::SecureBuffer* pin) override;

  const std::vector<RecordedMessage>& messages() const { return messages_; }

 private:
  bool assumeYes_;
  bool pinFromStdin_;
  std::vector<RecordedMessage> messages_;
};

// The command line cannot open a viewer or a browser: it names what would be opened.
class PrintingShell : public model::Shell {
 public:
  bool Open(const std::string& pathOrAddress) override;
};

}  // namespace tolvane::app
