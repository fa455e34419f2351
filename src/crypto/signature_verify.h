#pragma once

#include <cstdint>
#include <span>

namespace tolvane::crypto {

// Signature schemes of a JWS (RFC 7518 §3.1) that FIDO metadata is signed with.
enum class JwsAlgorithm { kRs256, kEs256 };

// Checks `signature` over `message` with the public key of the DER certificate `certificateDer`.
// RS256 is RSASSA-PKCS1-v1_5 with SHA-256 and wants an RSA key; ES256 is ECDSA P-256 with SHA-256
// and wants a P-256 key and the signature as JWS carries it, r || s, 32 bytes each (RFC 7518
// §3.4), not DER. 0 when it is valid; otherwise the mbedTLS error code
// (MBEDTLS_ERR_PK_TYPE_MISMATCH for a key of the other kind or curve).
int VerifyWithCertificateKey(std::span<const uint8_t> certificateDer, JwsAlgorithm algorithm,
                             std::span<const uint8_t> message, std::span<const uint8_t> signature);

}  // namespace tolvane::crypto
