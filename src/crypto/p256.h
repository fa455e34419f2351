#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/secure_buffer.h"
#include "crypto/drbg.h"

namespace tolvane::crypto {

inline constexpr size_t kP256ScalarSize = 32;
inline constexpr size_t kP256CoordinateSize = 32;
inline constexpr size_t kP256PointSize = 1 + 2 * kP256CoordinateSize;  // 04 || X || Y

// A P-256 key pair. The scalar wipes itself; the point is public.
struct EcKeyPair {
  base::SecureBuffer privateKey;  // 32 bytes, big-endian
  std::array<uint8_t, kP256PointSize> publicKey{};
};

// A fresh key pair from `rng`. 0, or the mbedTLS error code.
int GenerateKeyPair(Drbg& rng, EcKeyPair* key);

// ECDH: the x-coordinate of own·peer as 32 big-endian bytes, leading zeros kept. The peer point is
// (peerX, peerY) with z = 1 and must lie on the curve. 0, or the mbedTLS error code
// (MBEDTLS_ERR_ECP_INVALID_KEY for a point off the curve, MBEDTLS_ERR_ECP_BAD_INPUT_DATA for
// coordinates or a scalar of another size); `sharedX` is empty on failure.
int EcdhSharedX(const EcKeyPair& own, std::span<const uint8_t> peerX,
                std::span<const uint8_t> peerY, Drbg& rng, base::SecureBuffer* sharedX);

// ECDSA over SHA-256(message), as a DER ECDSA-Sig-Value whose r and s each take the fewest bytes
// (1 to 33), as real keys send them. 0, or the mbedTLS error code.
int SignEcdsaDer(const EcKeyPair& key, std::span<const uint8_t> message, Drbg& rng,
                 std::vector<uint8_t>* der);

// Checks an ECDSA signature over SHA-256(message) against `publicKey`, the uncompressed point
// 04 || X || Y, which must lie on the curve. The signature must be DER, not merely BER: short-form
// lengths and r and s in the fewest bytes, nothing after them. 0 when it is valid; otherwise the
// mbedTLS error code (MBEDTLS_ERR_ASN1_OUT_OF_DATA for an empty signature,
// MBEDTLS_ERR_ASN1_INVALID_DATA for one that is not strict DER, MBEDTLS_ERR_ECP_VERIFY_FAILED
// for a valid encoding that does not verify).
int VerifyEcdsaDer(std::span<const uint8_t> publicKey, std::span<const uint8_t> message,
                   std::span<const uint8_t> signature);

}  // namespace tolvane::crypto
