#include "exit_codes.h"

#include "protocol/ctap2.h"

namespace tolvane::app {

namespace {

// CTAP 2.1 §8.2: PIN_INVALID (0x31) to PIN_TOKEN_EXPIRED (0x38), the key's refusals of a PIN.
constexpr int64_t kLastPinStatus = 0x38;

int ExitCodeOfStatus(int64_t status) {
  if (status >= protocol::kCtap2ErrPinInvalid && status <= kLastPinStatus) return kExitPin;
  if (status == protocol::kCtap2ErrKeepaliveCancel) return kExitCancelled;
  return kExitKeyFailed;
}

}  // namespace

int ExitCodeOf(const base::Failure& failure) {
  using base::FailureKind;
  switch (failure.kind) {
    case FailureKind::kNoKey: return kExitNoKey;
    case FailureKind::kUsage: return kExitUsage;
    case FailureKind::kCtapStatus: return ExitCodeOfStatus(failure.code);
    case FailureKind::kPinNotGiven: return kExitPin;
    case FailureKind::kCancelled: return kExitCancelled;
    case FailureKind::kFile:
    case FailureKind::kOutput: return kExitOutputFailed;
    case FailureKind::kRemoved:
    case FailureKind::kSilent:
    case FailureKind::kChannelRefused:
    case FailureKind::kCtapHidError:
    case FailureKind::kMalformed:
    case FailureKind::kTooLarge:
    case FailureKind::kIsoStatus:
    case FailureKind::kCrypto: break;
  }
  return kExitKeyFailed;
}

}  // namespace tolvane::app
