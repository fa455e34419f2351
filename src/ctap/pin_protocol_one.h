#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ctap/pin_uv_auth_protocol.h"

namespace tolvane::ctap {

// PIN/UV auth protocol one: ECDH on P-256, the SHA-256 of the shared x-coordinate as AES-256-CBC
// key with a zero IV, the first 16 bytes of HMAC-SHA-256 as authenticator.
class PinProtocolOne : public PinUvAuthProtocol {
 public:
  uint32_t Number() const override { return 1; }
  base::Status DeriveSharedSecret(std::span<const uint8_t> response,
                                  PinKeyMaterial* material) const override;
  // The first 16 bytes of the digest, encrypted.
  base::Status EncryptPinHash(const base::SecureBuffer& sharedSecret,
                              const base::SecureBuffer& pinHash,
                              base::SecureBuffer* pinHashEnc) const override;
  // Whole blocks up to 64 bytes (CTAP 2.0 keys send 16, CTAP 2.1 keys 32); anything else is no
  // token and is kMalformed.
  base::Status DecryptToken(const base::SecureBuffer& sharedSecret,
                            std::span<const uint8_t> encrypted,
                            base::SecureBuffer* token) const override;
  std::vector<uint8_t> Authenticate(const base::SecureBuffer& token,
                                    std::span<const uint8_t> message) const override;
};

// Reads the key's agreement key (response member 1, COSE_Key -2 and -3) from a getKeyAgreement
// answer, makes a fresh P-256 key pair and derives the shared secret. Failures as AgreeSharedX's.
base::Status DeriveSharedSecret(std::span<const uint8_t> response, PinKeyMaterial* material);

}  // namespace tolvane::ctap
