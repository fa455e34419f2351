#pragma once

#ifndef _WIN32
#include <signal.h>
#endif

#include <cstddef>

#include "base/secure_buffer.h"

namespace tolvane::app {

// CTAP 2.1 caps a PIN at 63 bytes of UTF-8. A longer line is refused before the key is asked, so
// that a PIN the key would reject anyway does not cost one of its retries.
inline constexpr size_t kMaxPinBytes = 63;

enum class PinLine {
  kRead,         // a line (possibly empty) is in the buffer
  kEndOfInput,   // the input ended before any byte
  kTooLong,      // the line is longer than kMaxPinBytes
  kReadFailed,   // the descriptor could not be read
  kInterrupted,  // a signal arrived while waiting (only with a wait mask)
};

// Reads one PIN line from `fd`. Reading stops at the first newline, at the end of the input, or
// once more bytes have arrived than the longest PIN and its "\r\n", so an endless stream is never
// read through. The line, without "\n" or "\r\n", is put into `pin` on kRead; on any other
// outcome `pin` is emptied and the bytes read are wiped.
//
// With `waitMask`, every read is preceded by ppoll() under that signal mask: the caller blocks
// the signals it handles and passes the mask in which they may arrive, so a signal can interrupt
// the wait but never slip in between a check and a blocking read.
// Windows has no signal masks: its console prompt handles Ctrl+C around the read instead.
#ifdef _WIN32
using PinWaitMask = void;
#else
using PinWaitMask = sigset_t;
#endif
PinLine ReadPinLine(int fd, base::SecureBuffer* pin, const PinWaitMask* waitMask = nullptr);

// True when `fd` is a terminal (a console on Windows), a pipe or a regular file: the ways a user
// hands over a PIN. A socket or another device (the NUL device) was not put there for the PIN.
bool IsPinSource(int fd);

}  // namespace tolvane::app
