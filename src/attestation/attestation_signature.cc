/*
 * Rebuilds the attestation key as an uncompressed P-256 point and hands it, with the signed data
 * and DER signature, to the ECDSA verifier.
 */
#include "attestation/attestation_signature.h"

#include <algorithm>
#include <array>

#include "crypto/p256.h"

namespace tolvane::attestation {

int VerifyAttestationSignature(std::span<const uint8_t> publicKey,
                               std::span<const uint8_t> signedData,
                               std::span<const uint8_t> signature) {
  if (publicKey.size() != crypto::kP256PointSize) return -1;
  // X and Y as given; the marker byte is ours.
  std::array<uint8_t, crypto::kP256PointSize> point{};
  // The key's own first byte is replaced, so whatever it holds, the rest is read as X then Y.
  point[0] = 0x04;
  std::copy(publicKey.begin() + 1, publicKey.end(), point.begin() + 1);
  return crypto::VerifyEcdsaDer(point, signedData, signature);
}

}  // namespace tolvane::attestation
