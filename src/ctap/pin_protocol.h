#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "base/failure.h"
#include "base/secure_buffer.h"
#include "ctap/pin_protocol_one.h"
#include "ctap/pin_uv_auth_protocol.h"
#include "transport/key_session.h"

namespace tolvane::ctap {

// The text the caller shows when it is handed an empty PIN.
inline constexpr char kPinEmptyText[] = "PIN cannot be empty!";

// The pinUvAuthToken permission of makeCredential (CTAP 2.1 §6.5.5.7).
inline constexpr uint8_t kPermissionMakeCredential = 0x01;

// What a CTAP 2.1 token is asked for: its permissions and the relying party it is bound to.
struct TokenScope {
  uint8_t permissions = 0;
  std::string rpId;
};

// Gets a PIN token for `pinUtf8` from the session's key with `protocol`: by getPINToken
// (subcommand 5) without a scope, by getPinUvAuthTokenUsingPinWithPermissions (9) with one. The
// decrypted token, at its own length, or what stopped it: an empty PIN is kPinNotGiven without
// any traffic (the caller shows kPinEmptyText); the exchange's failures pass unchanged (kRemoved,
// kSilent, ...); the key's refusal is kCtapStatus; an answer without a token the protocol can
// decrypt is kMalformed (kPinTokenUnreadableText); the crypto library's refusal is kCrypto.
base::Result<base::SecureBuffer> GetPinToken(transport::KeySession& session,
                                             const base::SecureBuffer& pinUtf8,
                                             const PinUvAuthProtocol& protocol = PinProtocolOne(),
                                             const TokenScope* scope = nullptr);

// getPinUvAuthTokenUsingUvWithPermissions (subcommand 6): the key verifies its user itself (a
// fingerprint) and answers when it is done, sending keepalives meanwhile. Results as for
// GetPinToken; a refused verification comes back as the key's status (UV_INVALID, UV_BLOCKED,
// OPERATION_DENIED, ...).
base::Result<base::SecureBuffer> GetPinUvAuthTokenUsingUv(transport::KeySession& session,
                                                          const PinUvAuthProtocol& protocol,
                                                          const TokenScope& scope);

// getPINRetries (CTAP 2.1 clientPIN subcommand 1): the PIN attempts the key has left, from
// member 3 of its answer; kMalformed when the answer holds no such unsigned member.
base::Result<uint32_t> GetPinRetries(transport::KeySession& session,
                                     const PinUvAuthProtocol& protocol = PinProtocolOne());

// pinAuth for one request under protocol one: the first 16 bytes of
// HMAC-SHA-256(token, clientDataHash).
std::array<uint8_t, 16> ComputePinAuth(const base::SecureBuffer& token,
                                       std::span<const uint8_t> clientDataHash);

}  // namespace tolvane::ctap
