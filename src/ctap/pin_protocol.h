#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/secure_buffer.h"
#include "ctap/pin_protocol_one.h"
#include "ctap/pin_uv_auth_protocol.h"
#include "transport/hid_device_list.h"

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

// Gets a PIN token for `pinUtf8` from the list's selected key with `protocol`: by getPINToken
// (subcommand 5) without a scope, by getPinUvAuthTokenUsingPinWithPermissions (9) with one. An
// empty PIN gives -1 without any traffic (the caller shows kPinEmptyText). Otherwise: a nonzero
// gateway or CTAP status of either exchange unchanged, the result of the key agreement, or -1
// when the answer holds no pinToken byte string the protocol can decrypt. On 0 `token` holds the
// decrypted token at its own length; on any other result it is empty.
int GetPinToken(transport::HidDeviceList& list, const base::SecureBuffer& pinUtf8,
                base::SecureBuffer* token, const PinUvAuthProtocol& protocol = PinProtocolOne(),
                const TokenScope* scope = nullptr);

// getPinUvAuthTokenUsingUvWithPermissions (subcommand 6): the key verifies its user itself (a
// fingerprint) and answers when it is done, sending keepalives meanwhile. Results as for
// GetPinToken; a refused verification comes back as the key's status (UV_INVALID, UV_BLOCKED,
// OPERATION_DENIED, ...).
int GetPinUvAuthTokenUsingUv(transport::HidDeviceList& list, const PinUvAuthProtocol& protocol,
                             const TokenScope& scope, base::SecureBuffer* token);

// getPINRetries (CTAP 2.1 clientPIN subcommand 1): the PIN attempts the key has left, from
// member 3 of its answer. Nothing when the key does not answer with a status of 0 and that
// unsigned member.
std::optional<uint32_t> GetPinRetries(transport::HidDeviceList& list,
                                      const PinUvAuthProtocol& protocol = PinProtocolOne());

// pinAuth for one request under protocol one: the first 16 bytes of
// HMAC-SHA-256(token, clientDataHash).
std::array<uint8_t, 16> ComputePinAuth(const base::SecureBuffer& token,
                                       std::span<const uint8_t> clientDataHash);

}  // namespace tolvane::ctap
