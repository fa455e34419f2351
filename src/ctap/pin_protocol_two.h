#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/secure_buffer.h"
#include "ctap/pin_uv_auth_protocol.h"

namespace tolvane::ctap {

// PIN/UV auth protocol two (CTAP 2.1 §6.5.7): ECDH on P-256; HKDF-SHA-256 of the shared
// x-coordinate with 32 zero bytes of salt gives an HMAC key ("CTAP2 HMAC key") and an AES-256 key
// ("CTAP2 AES key"); AES-256-CBC with a random IV sent before the ciphertext; the whole 32 bytes
// of HMAC-SHA-256 as authenticator. The shared secret it keeps is the HMAC key then the AES key.
class PinProtocolTwo : public PinUvAuthProtocol {
 public:
  static constexpr size_t kSharedSecretSize = 64;

  uint32_t Number() const override { return 2; }
  base::Status DeriveSharedSecret(std::span<const uint8_t> response,
                                  PinKeyMaterial* material) const override;
  // IV and ciphertext of the first 16 bytes of the digest: 32 bytes.
  base::Status EncryptPinHash(const base::SecureBuffer& sharedSecret,
                              const base::SecureBuffer& pinHash,
                              base::SecureBuffer* pinHashEnc) const override;
  // An IV and whole blocks up to 64 bytes after it; anything else is no token and is kMalformed.
  base::Status DecryptToken(const base::SecureBuffer& sharedSecret,
                            std::span<const uint8_t> encrypted,
                            base::SecureBuffer* token) const override;
  std::vector<uint8_t> Authenticate(const base::SecureBuffer& token,
                                    std::span<const uint8_t> message) const override;

  // kdf(Z): the 64-byte shared secret from the 32-byte x-coordinate. 0, or the mbedTLS code.
  static int Kdf(std::span<const uint8_t> sharedX, base::SecureBuffer* sharedSecret);
  // encrypt() with a given IV: IV || AES-256-CBC(AES key, IV, plaintext), plaintext in whole
  // blocks. 0, -1 for a shared secret of another size, or the mbedTLS code.
  static int EncryptWithIv(const base::SecureBuffer& sharedSecret, std::span<const uint8_t> iv,
                           std::span<const uint8_t> plaintext, base::SecureBuffer* out);
};

}  // namespace tolvane::ctap
