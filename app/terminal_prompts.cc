/*
 * Carries out the prompts on the terminal: errors and warnings are recorded in messages_ and
 * printed to stderr after a "tolvane:" prefix, questions are recorded and then answered by --yes
 * or at the terminal, and the PIN is read from the terminal or from standard input.
 * AskFetchConfirmation and ShowError both end up in the same record, so the record shows the
 * terminal's own wording. Every way AskPin fails wipes the PIN buffer before returning false.
 * PrintingShell only names what it would open.
 */
#include "terminal_prompts.h"

#include <cstdio>
#include <optional>

#include "pin_input.h"
#include "terminal_io.h"

namespace tolvane::app {

void TerminalPrompts::ShowError(const std::string& text) {
  messages_.push_back({"error", text});
  std::fprintf(stderr, "tolvane: error: %s\n", text.c_str());
}

void TerminalPrompts::ShowWarning(const std::string& text) {
  messages_.push_back({"warning", text});
  std::fprintf(stderr, "tolvane: warning: %s\n", text.c_str());
}

bool TerminalPrompts::AskFetchConfirmation() {
  // The terminal is asked in its own words, and the record keeps what was asked there.
  return AskOkCancel(kTestRegistrationQuestion);
}

bool TerminalPrompts::AskOkCancel(const std::string& question) {
  // Recorded before it is answered, so the record holds the question even when --yes answers it or
  // there is no terminal.
  messages_.push_back({"question", question});
  if (assumeYes_) {
    std::fprintf(stderr, "tolvane: %s [y/N] y (--yes)\n", question.c_str());
    return true;
  }
  const std::optional<bool> yes = AskYesAtTerminal(question);
  // No terminal counts as a refusal, never as a yes, with a hint to pass --yes.
  if (!yes) {
    std::fprintf(stderr, "tolvane: %s\nNo terminal to answer on; pass --yes to go ahead.\n",
                 question.c_str());
    return false;
  }
  return *yes;
}

bool TerminalPrompts::AskPin(base::SecureBuffer* pin) {
  PinLine result = PinLine::kReadFailed;
  // At the terminal, nullopt means there is no terminal at all, which is a different error from a
  // read that failed.
  if (!pinFromStdin_) {
    const std::optional<PinLine> read = ReadPinFromTerminal(pin);
    if (!read) {
      ShowError(kPinNeededText);
      return false;
    }
    result = *read;
  } else if (!StandardInputIsPinSource()) {
    ShowError(
        "--pin-stdin reads the PIN from a pipe, a file or a terminal, and standard input is none "
        "of these.");
    return false;
  } else {
    result = ReadPinFromStandardInput(pin);
  }
  switch (result) {
    case PinLine::kRead: return true;
    case PinLine::kTooLong:
      ShowError("The PIN is longer than 63 bytes, the most a FIDO2 key accepts; it was not sent.");
      break;
    case PinLine::kEndOfInput:
      // End of input at the terminal shows no message; an interrupted read shows none either.
      if (pinFromStdin_) ShowError("No PIN on standard input.");
      break;
    case PinLine::kReadFailed:
      ShowError(pinFromStdin_ ? "The PIN could not be read from standard input."
                              : "The PIN could not be read from a terminal; --pin-stdin reads it "
                                "from standard input.");
      break;
    case PinLine::kInterrupted: break;
  }
  // Reached for every outcome except kRead, so a partial or over-long PIN never stays in the
  // buffer.
  pin->Wipe();
  return false;
}

bool PrintingShell::Open(const std::string& pathOrAddress) {
  // fprintf returns a negative number on failure, and this prefixed line always has characters, so
  // true means it was written.
  return std::fprintf(stderr, "Open: %s\n", pathOrAddress.c_str()) > 0;
}

}  // namespace tolvane::app
