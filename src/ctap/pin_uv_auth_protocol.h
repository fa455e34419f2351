#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/failure.h"
#include "base/secure_buffer.h"

namespace tolvane::ctap {

// What one PIN exchange agrees on with the key. The shared secret wipes itself; the platform key
// is public.
struct PinKeyMaterial {
  base::SecureBuffer sharedSecret{size_t{32}};
  std::array<uint8_t, 32> platformX{};  // our ephemeral public key, big-endian
  std::array<uint8_t, 32> platformY{};
};

// A PIN/UV auth protocol of CTAP 2.1 (§6.5): how the platform agrees a shared secret with the
// key, hides the PIN hash, recovers the token and authenticates a request with it. A failure is
// kMalformed for the key's data that cannot be used (an agreement key without its point, a token
// of a size no protocol gives), or kCrypto with the library's code.
class PinUvAuthProtocol {
 public:
  virtual ~PinUvAuthProtocol() = default;

  // The pinUvAuthProtocol number the requests carry.
  virtual uint32_t Number() const = 0;
  // From a getKeyAgreement answer: a fresh platform key pair and the shared secret.
  virtual base::Status DeriveSharedSecret(std::span<const uint8_t> response,
                                          PinKeyMaterial* material) const = 0;
  // pinHashEnc of the PIN's SHA-256 digest.
  virtual base::Status EncryptPinHash(const base::SecureBuffer& sharedSecret,
                                      const base::SecureBuffer& pinHash,
                                      base::SecureBuffer* pinHashEnc) const = 0;
  // The token from a pinTokenEnc; `token` is empty on any failure.
  virtual base::Status DecryptToken(const base::SecureBuffer& sharedSecret,
                                    std::span<const uint8_t> encrypted,
                                    base::SecureBuffer* token) const = 0;
  // pinUvAuthParam of one request.
  virtual std::vector<uint8_t> Authenticate(const base::SecureBuffer& token,
                                            std::span<const uint8_t> message) const = 0;
};

}  // namespace tolvane::ctap
