#include "ctap/failure_text.h"

#include "base/text.h"
#include "ctap/status_text.h"
#include "protocol/ctap2.h"
#include "transport/key_session.h"

namespace tolvane::ctap {

using base::FailureKind;

bool IsPinRefusal(const base::Failure& failure) {
  return failure.Is(FailureKind::kCtapStatus) && failure.code >= protocol::kCtap2ErrPinInvalid &&
         failure.code <= protocol::kCtap2ErrPinTokenExpired;
}

bool IsNoAnswer(const base::Failure& failure) {
  switch (failure.kind) {
    case FailureKind::kNoKey:
    case FailureKind::kSilent:
    case FailureKind::kTooLarge: return true;
    // A detail names what could not be read; without one it is the answer as a whole.
    case FailureKind::kMalformed: return failure.detail.empty();
    default: return false;
  }
}

std::string FailureText(const base::Failure& failure, std::string_view noAnswerText) {
  if (!noAnswerText.empty() && IsNoAnswer(failure)) return std::string(noAnswerText);
  switch (failure.kind) {
    case FailureKind::kNoKey: return kNoKeyText;
    case FailureKind::kRemoved: return transport::kKeyRemovedText;
    case FailureKind::kSilent:
    case FailureKind::kTooLarge: return kKeyDidNotAnswerText;
    // A refused channel reads as the error alone, as the key said it; the survey, which tells
    // a key that refused every channel from one that did not answer, adds whose error it is.
    case FailureKind::kChannelRefused:
    case FailureKind::kCtapHidError:
    case FailureKind::kCtapStatus:
    case FailureKind::kIsoStatus: return GetStatusText(static_cast<int32_t>(failure.code));
    case FailureKind::kMalformed: return failure.detail.empty() ? kUnreadableText : failure.detail;
    case FailureKind::kCrypto: {
      const std::string what = failure.detail.empty() ? kKeyAgreementFailedText : failure.detail;
      const auto code = static_cast<unsigned>(-failure.code);
      return base::Format("%s (mbedTLS error -0x%04X).", what.c_str(), code);
    }
    case FailureKind::kFile:
    case FailureKind::kCancelled:
    case FailureKind::kPinNotGiven:
    case FailureKind::kUsage:
    case FailureKind::kOutput: break;
  }
  // These come from the user or the host, and their detail already says it in their terms.
  return failure.detail;
}

}  // namespace tolvane::ctap
