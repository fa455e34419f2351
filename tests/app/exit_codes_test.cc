/*
 * Checks that ExitCodeOf turns each kind of base::Failure into one of the app's exit codes. Most
 * kinds depend on the kind alone. For kCtapStatus the status value picks the code, so the table
 * lists several statuses under that one kind.
 */
#include "exit_codes.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvane::app {
namespace {

using base::FailureKind;
using base::MakeFailure;

// Compare the CTAPHID case and the PIN_INVALID case: both carry 0x31, yet kCtapHidError gives
// kExitKeyFailed while kCtapStatus gives kExitPin. The kind is checked before the value. Among the
// statuses listed, 0x31, 0x32, 0x36 and 0x38 map to kExitPin, 0x2D to kExitCancelled, and the rest
// to kExitKeyFailed.
TEST(ExitCodeOfTest, EachFailureEndsWithItsCode) {
  const struct {
    const char* name;
    base::Failure failure;
    int code;
  } cases[] = {
      {"no key", MakeFailure(FailureKind::kNoKey), kExitNoKey},
      {"usage", MakeFailure(FailureKind::kUsage), kExitUsage},
      {"removed", MakeFailure(FailureKind::kRemoved), kExitKeyFailed},
      {"silent", MakeFailure(FailureKind::kSilent), kExitKeyFailed},
      {"channel refused", MakeFailure(FailureKind::kChannelRefused, 0x06), kExitKeyFailed},
      {"CTAPHID error", MakeFailure(FailureKind::kCtapHidError, 0x31), kExitKeyFailed},
      {"malformed", MakeFailure(FailureKind::kMalformed), kExitKeyFailed},
      {"too large", MakeFailure(FailureKind::kTooLarge), kExitKeyFailed},
      {"ISO status", MakeFailure(FailureKind::kIsoStatus, 0x6982), kExitKeyFailed},
      {"crypto", MakeFailure(FailureKind::kCrypto, -0x4C80), kExitKeyFailed},
      // The key's statuses: the PIN's refusals from PIN_INVALID to PIN_TOKEN_EXPIRED are the
      // PIN's, a cancel is a cancel, the rest the key's failure.
      {"OPERATION_DENIED", MakeFailure(FailureKind::kCtapStatus, 0x27), kExitKeyFailed},
      {"NOT_ALLOWED", MakeFailure(FailureKind::kCtapStatus, 0x30), kExitKeyFailed},
      {"PIN_INVALID", MakeFailure(FailureKind::kCtapStatus, 0x31), kExitPin},
      {"PIN_BLOCKED", MakeFailure(FailureKind::kCtapStatus, 0x32), kExitPin},
      {"PIN_REQUIRED", MakeFailure(FailureKind::kCtapStatus, 0x36), kExitPin},
      {"PIN_TOKEN_EXPIRED", MakeFailure(FailureKind::kCtapStatus, 0x38), kExitPin},
      {"REQUEST_TOO_LARGE", MakeFailure(FailureKind::kCtapStatus, 0x39), kExitKeyFailed},
      {"UV_INVALID", MakeFailure(FailureKind::kCtapStatus, 0x3F), kExitKeyFailed},
      {"KEEPALIVE_CANCEL", MakeFailure(FailureKind::kCtapStatus, 0x2D), kExitCancelled},
      {"PIN not given", MakeFailure(FailureKind::kPinNotGiven), kExitPin},
      {"cancelled", MakeFailure(FailureKind::kCancelled), kExitCancelled},
      {"file", MakeFailure(FailureKind::kFile, 28, "/tmp/x"), kExitOutputFailed},
      {"output", MakeFailure(FailureKind::kOutput), kExitOutputFailed},
  };
  // The trace names the row, so a failure shows which case broke.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExitCodeOf(c.failure), c.code);
  }
}

}  // namespace
}  // namespace tolvane::app
