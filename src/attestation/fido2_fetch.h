#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "attestation/fetch_target.h"
#include "ctap/authenticator_info.h"
#include "ctap/failure_text.h"
#include "transport/key_session.h"

namespace tolvane::attestation {

inline constexpr char kNoCertificateText[] = "No certificate information returned!";
// makeCredential ended in a transport failure: the key stopped answering, or sent an answer no
// CTAPHID message can carry.
inline constexpr char kNoAnswerText[] =
    "The key gave no readable answer to makeCredential: it stopped answering, or its answer was "
    "too large.";
// The request for a token by fingerprint ended in a transport failure.
inline constexpr char kFingerprintNoAnswerText[] =
    "The key gave no readable answer while it was to read a fingerprint.";
inline constexpr char kUnreadableAnswerText[] =
    "The key's answer to makeCredential holds no attestation that can be read.";
using ctap::kKeyAgreementFailedText;
using ctap::kPinTokenUnreadableText;

// The status line while the key reads a fingerprint for a token.
inline constexpr char kVerifyFingerprintText[] = "Verify your fingerprint on the key\xE2\x80\xA6";

// The most x5c certificates a FIDO2 fetch renders (and `fetch --out` may write).
inline constexpr uint32_t kMaxFido2Certificates = 3;

// How the test registration is authorised: what the survey's getInfo said of the key, and
// whether the caller lets the key verify its user itself.
struct Fido2Authorization {
  bool clientPinSet = false;                 // option clientPin: a PIN is asked for
  std::vector<uint32_t> pinUvAuthProtocols;  // member 6, in the key's order; empty: protocol one
  bool pinUvAuthToken = false;  // option pinUvAuthToken: tokens with permissions (subcommands 6, 9)
  bool builtInUv = false;       // option uv: a fingerprint can stand in for the PIN
  bool allowBuiltInUv = true;   // false: the PIN only (a PIN given on standard input)

  // From the survey's answer (none: the survey got no getInfo) and its clientPin flag.
  static Fido2Authorization FromInfo(const ctap::AuthenticatorInfo* info, bool clientPinSet);
};

// pinUvAuthParam (key 8) and pinUvAuthProtocol (key 9) of a makeCredential: 16 bytes under
// protocol one, 32 under protocol two.
struct PinUvAuthParam {
  std::vector<uint8_t> param;
  uint32_t protocol = 1;
};

// The test authenticatorMakeCredential request: command byte 0x01, then the map of
// clientDataHash, rp, user and pubKeyCredParams, with keys 8 and 9 when `auth` is given.
std::vector<uint8_t> BuildTestMakeCredentialRequest(const PinUvAuthParam* auth);

// Makes a test credential on the key of `session` and reads the attestation and the
// first three x5c certificates into the target's report, with the messages for the user. A key
// with a fingerprint (uv and pinUvAuthToken) is first asked for a token by it; when it refuses,
// or has no fingerprint, a key with a PIN has the PIN asked for through the target's prompts.
// The caller has asked for confirmation and started the report afresh.
FetchResult FetchFido2Certificates(transport::KeySession& session, const FetchTarget& target,
                                   const Fido2Authorization& authorization);

}  // namespace tolvane::attestation
