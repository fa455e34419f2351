#pragma once

#include <optional>
#include <string>

#include "base/secure_buffer.h"
#include "pin_input.h"

namespace tolvane::app {

// The user's terminal, apart from standard input and output (which may be redirected): /dev/tty
// on POSIX, the console (CONIN$ and CONOUT$) on Windows.

// Asks for the PIN with "PIN: " and echo off, restoring the echo however the prompt ends. Nothing
// when there is no terminal at all. A Ctrl+C at the prompt wipes what was typed, restores the
// terminal and then ends the program the way Ctrl+C would have.
std::optional<PinLine> ReadPinFromTerminal(base::SecureBuffer* pin);

// Asks `question` followed by " [y/N] " and reads the answer: true for a line starting with y
// or Y. Nothing when there is no terminal to ask on.
std::optional<bool> AskYesAtTerminal(const std::string& question);

// True when standard input is a terminal, a pipe or a file (see IsPinSource).
bool StandardInputIsPinSource();
// ReadPinLine on standard input.
PinLine ReadPinFromStandardInput(base::SecureBuffer* pin);

}  // namespace tolvane::app
