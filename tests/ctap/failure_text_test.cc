#include "ctap/failure_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ctap/status_text.h"
#include "transport/key_session.h"

namespace tolvane::ctap {
namespace {

using base::FailureKind;
using base::MakeFailure;

struct Case {
  const char* name;
  base::Failure failure;
  std::string text;       // with no text of the step's own
  std::string stepsText;  // with "The step got nothing." as the step's text
};

constexpr char kStep[] = "The step got nothing.";

TEST(FailureTextTest, EachFailureReadsAsTheUserHasAlwaysSeenIt) {
  const std::string invalidCbor = GetStatusText(0x12);
  const std::vector<Case> cases = {
      // The key's own words: as the status text, whatever the step.
      {"CTAP status", MakeFailure(FailureKind::kCtapStatus, 0x31), GetStatusText(0x31),
       GetStatusText(0x31)},
      {"ISO status word", MakeFailure(FailureKind::kIsoStatus, 0x6A82), GetStatusText(0x6A82),
       GetStatusText(0x6A82)},
      {"CTAPHID error frame", MakeFailure(FailureKind::kCtapHidError, 0x06), GetStatusText(0x06),
       GetStatusText(0x06)},
      {"refused channel", MakeFailure(FailureKind::kChannelRefused, 0x06), GetStatusText(0x06),
       GetStatusText(0x06)},
      // A removed key reads the same at every step.
      {"removed", MakeFailure(FailureKind::kRemoved), "The key was removed.",
       "The key was removed."},
      // No readable answer: the step may name the answer it waited for.
      {"silent", MakeFailure(FailureKind::kSilent), "The key did not answer.", kStep},
      {"too large", MakeFailure(FailureKind::kTooLarge, 9000), "The key did not answer.", kStep},
      {"no key", MakeFailure(FailureKind::kNoKey), "No FIDO key found.", kStep},
      {"broken answer", MakeFailure(FailureKind::kMalformed), "The key's answer could not be read.",
       kStep},
      // What could not be read of an answer that came: its own text.
      {"unreadable token", MakeFailure(FailureKind::kMalformed, 0, kPinTokenUnreadableText),
       kPinTokenUnreadableText, kPinTokenUnreadableText},
      {"agreement key without its point", MakeFailure(FailureKind::kMalformed, 0x12, invalidCbor),
       invalidCbor, invalidCbor},
      {"crypto", MakeFailure(FailureKind::kCrypto, -0x4C80, kKeyAgreementFailedText),
       "No shared secret could be agreed with the key (mbedTLS error -0x4C80).",
       "No shared secret could be agreed with the key (mbedTLS error -0x4C80)."},
      {"crypto without a detail", MakeFailure(FailureKind::kCrypto, -0x0034),
       "No shared secret could be agreed with the key (mbedTLS error -0x0034).",
       "No shared secret could be agreed with the key (mbedTLS error -0x0034)."},
      // The user's and the host's failures say it in their own detail.
      {"output", MakeFailure(FailureKind::kOutput, 28, "The disk is full."), "The disk is full.",
       "The disk is full."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FailureText(c.failure), c.text);
    EXPECT_EQ(FailureText(c.failure, kStep), c.stepsText);
  }
}

TEST(FailureTextTest, TheRemovedTextIsTheTransportsOwn) {
  EXPECT_EQ(FailureText(MakeFailure(FailureKind::kRemoved)), transport::kKeyRemovedText);
}

}  // namespace
}  // namespace tolvane::ctap
