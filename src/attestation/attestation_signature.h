#pragma once

#include <cstdint>
#include <span>

namespace tolvane::attestation {

// Verifies an ECDSA P-256 / SHA-256 attestation signature. `publicKey` is the 65-byte
// uncompressed point (its first byte is not examined), `signature` a DER ECDSA-Sig-Value
// (SEQUENCE { INTEGER r, INTEGER s }, any valid length of r and s). 0 when the signature is
// valid; -1 for a key of another length, otherwise the mbedTLS error code.
int VerifyAttestationSignature(std::span<const uint8_t> publicKey,
                               std::span<const uint8_t> signedData,
                               std::span<const uint8_t> signature);

}  // namespace tolvane::attestation
