#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/secure_buffer.h"
#include "simkey/sim_crypto.h"
#include "simkey/sim_key_config.h"

namespace tolvane::simkey {

// authenticatorClientPIN, PIN protocol one: getRetries, getKeyAgreement and getPINToken.
class ClientPin {
 public:
  explicit ClientPin(Drbg& rng) : rng_(rng) {}

  // `request`: the CBOR map after the command byte. Returns the status byte and the CBOR answer.
  // The retry counter lives in the config.
  std::vector<uint8_t> Handle(SimKeyConfig& config, std::span<const uint8_t> request);

  // pinAuth of protocol one: LEFT(HMAC-SHA-256(pinToken, clientDataHash), 16).
  bool VerifyPinAuth(std::span<const uint8_t> clientDataHash,
                     std::span<const uint8_t> pinAuth) const;

  const base::SecureBuffer& token() const { return token_; }

 private:
  const EcKeyPair* KeyAgreementKey();
  std::vector<uint8_t> GetKeyAgreement();
  std::vector<uint8_t> GetPinToken(SimKeyConfig& config, std::span<const uint8_t> request);

  Drbg& rng_;
  EcKeyPair keyAgreement_;
  bool haveKeyAgreement_ = false;
  base::SecureBuffer token_;  // empty until the first getPINToken
};

}  // namespace tolvane::simkey
