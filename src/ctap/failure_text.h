#pragma once

#include <string>
#include <string_view>

#include "base/failure.h"

namespace tolvane::ctap {

// The fixed lines a failure may read as. The survey and the fetches name them too.
inline constexpr char kNoKeyText[] = "No FIDO key found.";
inline constexpr char kKeyDidNotAnswerText[] = "The key did not answer.";
inline constexpr char kPinTokenUnreadableText[] =
    "The key's answer to getPINToken holds no PIN token that can be decrypted.";
// Followed by the mbedTLS code of the step that failed, " (mbedTLS error -0x4C80).".
inline constexpr char kKeyAgreementFailedText[] = "No shared secret could be agreed with the key";
inline constexpr char kUnreadableText[] = "The key's answer could not be read.";

// The one line a user is shown for `failure`. Statuses (CTAP, ISO 7816, CTAPHID errors, the error
// a channel was refused with) read as GetStatusText of their code; a crypto failure ends with the
// library's code. A kMalformed or kCrypto failure's detail, when it has one, is its text.
// `noAnswerText`, when given, is what the step says for every failure that means the key gave no
// readable answer (silence, an answer too long or broken off, no key), so that a step can name the
// answer it waited for; a removed key and the key's own statuses read the same at every step.
std::string FailureText(const base::Failure& failure, std::string_view noAnswerText = {});

// Whether `failure` is the key refusing a PIN: a CTAP status from PIN_INVALID (0x31) to
// PIN_TOKEN_EXPIRED (0x38), CTAP 2.1 §8.2.
bool IsPinRefusal(const base::Failure& failure);

// Whether `failure` means the key gave no readable answer (see FailureText).
bool IsNoAnswer(const base::Failure& failure);

}  // namespace tolvane::ctap
