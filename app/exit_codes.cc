/*
 * Maps a base::Failure to the process exit code by its kind, and CTAP statuses also by their code:
 * PIN refusals give kExitPin, the keepalive cancel gives kExitCancelled, and any other status
 * gives kExitKeyFailed.
 */
#include "exit_codes.h"

#include "ctap/failure_text.h"
#include "protocol/ctap2.h"

namespace tolvane::app {

namespace {

int ExitCodeOfStatus(const base::Failure& failure) {
  if (ctap::IsPinRefusal(failure)) return kExitPin;
  if (failure.code == protocol::kCtap2ErrKeepaliveCancel) return kExitCancelled;
  return kExitKeyFailed;
}

}  // namespace

int ExitCodeOf(const base::Failure& failure) {
  using base::FailureKind;
  switch (failure.kind) {
    case FailureKind::kNoKey: return kExitNoKey;
    case FailureKind::kUsage: return kExitUsage;
    case FailureKind::kCtapStatus: return ExitCodeOfStatus(failure);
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
    // These kinds fall through to kExitKeyFailed; so does any value outside the listed kinds.
    case FailureKind::kCrypto: break;
  }
  return kExitKeyFailed;
}

}  // namespace tolvane::app
