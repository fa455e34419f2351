#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "attestation/fetch_target.h"
#include "transport/hid_device_list.h"

namespace tolvane::attestation {

inline constexpr char kNoCertificateText[] = "No certificate information returned!";
// makeCredential ended in a transport failure: the exchange cannot tell a key that stopped
// answering from one whose answer exceeds what a CTAPHID message or our buffer holds.
inline constexpr char kNoAnswerText[] =
    "The key gave no readable answer to makeCredential: it stopped answering, or its answer was "
    "too large.";
inline constexpr char kUnreadableAnswerText[] =
    "The key's answer to makeCredential holds no attestation that can be read.";
inline constexpr char kPinTokenUnreadableText[] =
    "The key's answer to getPINToken holds no PIN token that can be decrypted.";
// Followed by the mbedTLS code of the step that failed, " (mbedTLS error -0x4C80).".
inline constexpr char kKeyAgreementFailedText[] = "No shared secret could be agreed with the key";

// The test authenticatorMakeCredential request: command byte 0x01, then the map of
// clientDataHash, rp, user and pubKeyCredParams, with pinAuth (key 8) and pinProtocol 1 (key 9)
// when `pinAuth` is given.
std::vector<uint8_t> BuildTestMakeCredentialRequest(const std::array<uint8_t, 16>* pinAuth);

// The most x5c certificates a FIDO2 fetch renders (and `fetch --out` may write).
inline constexpr uint32_t kMaxFido2Certificates = 3;

// Makes a test credential on the selected key of `session` (with a PIN token when the key has a
// PIN: the PIN is asked for through the target's prompts) and renders the first three x5c
// certificates into the target. The caller has asked for confirmation and reset the list.
FetchResult FetchFido2Certificates(transport::HidDeviceList& session, const FetchTarget& target,
                                   bool clientPinSet);

}  // namespace tolvane::attestation
