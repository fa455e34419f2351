#pragma once

#include "base/failure.h"

namespace tolvane::app {

// The exit codes, as `tolvane --help` lists them; the window program uses the same.
inline constexpr int kExitOk = 0;
inline constexpr int kExitNoKey = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitKeyFailed = 3;  // the key did not answer, or the fetch rendered nothing
inline constexpr int kExitPin = 4;        // a PIN was needed and not given, or the key refused it
inline constexpr int kExitCancelled =
    5;  // the question was declined, or the key confirmed a cancel
// The output could not be written: a full disk, a closed descriptor, a pipe that failed. It is
// none of the outcomes of the key, so it has a code of its own.
inline constexpr int kExitOutputFailed = 6;
// The metadata is missing, unreadable or refused (mds info, import and update). A survey or a
// fetch never ends on metadata: it goes on without it and says why.
inline constexpr int kExitMetadata = 7;

// The exit code a job ends with when `failure` ended it: no key 1, usage 2, the key failed 3 (it
// did not answer, was removed, or refused with a status that is not about the PIN), the PIN 4
// (not given, or a CTAP status from PIN_INVALID to PIN_TOKEN_EXPIRED), cancelled 5 (by the user,
// or the key's KEEPALIVE_CANCEL), output 6.
int ExitCodeOf(const base::Failure& failure);

}  // namespace tolvane::app
