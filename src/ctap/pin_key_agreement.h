#pragma once

#include <cstdint>
#include <span>

#include "base/failure.h"
#include "base/secure_buffer.h"
#include "ctap/pin_uv_auth_protocol.h"

namespace tolvane::ctap {

// The longest encrypted pinUvAuthToken either protocol takes from a key, protocol two's IV not
// counted: tokens are 16 or 32 bytes, and this leaves room for a key that pads them.
inline constexpr size_t kMaxEncryptedTokenSize = 64;

// MBEDTLS_ERR_CTR_DRBG_ENTROPY_SOURCE_FAILED: what a random generator that cannot be seeded, or
// gives no bytes, stands for.
inline constexpr int kEntropySourceFailed = -0x0034;

// A failure of the crypto library in a PIN exchange: kCrypto with its (negative) code, which
// reads as kKeyAgreementFailedText and the code.
base::Failure CryptoFailure(int code);

// The ECDH step both PIN/UV auth protocols share (CTAP 2.1 §6.5.6 and §6.5.7, ecdh()): reads the
// key's agreement key (response member 1, COSE_Key -2 and -3) from a getKeyAgreement answer,
// makes a fresh P-256 key pair, puts its public point into `material` and the 32-byte shared
// x-coordinate Z, leading zeros kept, into `sharedX`. Each protocol derives its own secret from Z.
// kMalformed when x or y is missing, not a byte string or shorter than 32 bytes (its detail reads
// as the CTAP status INVALID_CBOR); kCrypto with the mbedTLS code of the step that failed (a point
// off the curve, for one, or a random generator that cannot be seeded).
base::Status AgreeSharedX(std::span<const uint8_t> response, PinKeyMaterial* material,
                          base::SecureBuffer* sharedX);

}  // namespace tolvane::ctap
