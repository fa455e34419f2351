#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "base/secure_buffer.h"
#include "transport/hid_device_list.h"

namespace tolvane::ctap {

// What one PIN exchange agrees on with the key (CTAP 2.1, PIN/UV auth protocol one). The shared
// secret wipes itself; the platform key is public.
struct PinKeyMaterial {
  base::SecureBuffer sharedSecret{size_t{32}};  // SHA-256 of the ECDH x-coordinate
  std::array<uint8_t, 32> platformX{};          // our ephemeral public key, big-endian
  std::array<uint8_t, 32> platformY{};
};

// Reads the key's agreement key (response member 1, COSE_Key -2 and -3) from a getKeyAgreement
// answer, makes a fresh P-256 key pair and derives the shared secret. 0 on success;
// protocol::kCtap2ErrInvalidCbor (18) when x or y is missing, not a byte string or shorter than 32
// bytes, or when the random generator cannot be seeded; otherwise the negative mbedTLS code of the
// step that failed (a point off the curve, for one).
int DeriveSharedSecret(std::span<const uint8_t> response, PinKeyMaterial* material);

// The text the caller shows when it is handed an empty PIN.
inline constexpr char kPinEmptyText[] = "PIN cannot be empty!";

// Gets a PIN token for `pinUtf8` from the list's selected key. An empty PIN gives -1 without any
// traffic (the caller shows kPinEmptyText). Otherwise: a nonzero gateway or CTAP
// status of either exchange unchanged, the result of DeriveSharedSecret, or -1 when the answer
// holds no pinToken byte string of 16, 32, 48 or 64 bytes. On 0 `token` holds the decrypted
// token at its own length; on any other result it is empty.
int GetPinToken(transport::HidDeviceList& list, const base::SecureBuffer& pinUtf8,
                base::SecureBuffer* token);

// pinAuth for one request: the first 16 bytes of HMAC-SHA-256(token, clientDataHash).
std::array<uint8_t, 16> ComputePinAuth(const base::SecureBuffer& token,
                                       std::span<const uint8_t> clientDataHash);

}  // namespace tolvane::ctap
