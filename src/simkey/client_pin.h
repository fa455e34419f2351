#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/secure_buffer.h"
#include "simkey/sim_crypto.h"
#include "simkey/sim_key_config.h"

namespace tolvane::simkey {

// What authenticatorClientPIN answers, and how long the user takes before it does.
struct ClientPinAnswer {
  std::vector<uint8_t> payload;  // status byte, then the CBOR answer
  int waitMs = 0;                // a fingerprint being read: keepalives meanwhile
};

// authenticatorClientPIN with PIN/UV auth protocols one and two (those the profile lists):
// getPINRetries, getKeyAgreement, getPINToken, and with the option pinUvAuthToken the token
// subcommands with permissions, by PIN (9) and by the fingerprint quirk (6).
class ClientPin {
 public:
  explicit ClientPin(Drbg& rng) : rng_(rng) {}

  // `request`: the CBOR map after the command byte. The retry counter lives in the config.
  ClientPinAnswer Handle(SimKeyConfig& config, std::span<const uint8_t> request);

  // Checks the pinUvAuthParam of a makeCredential for `rpId` under `protocol`: 0, or the status
  // the key refuses it with (PIN_AUTH_INVALID for a wrong MAC or no token, UNAUTHORIZED_PERMISSION
  // for a token without the makeCredential permission or bound to another relying party).
  uint8_t VerifyPinUvAuthParam(uint32_t protocol, std::span<const uint8_t> clientDataHash,
                               std::span<const uint8_t> param, const std::string& rpId) const;

  const base::SecureBuffer& token() const { return token_; }

 private:
  const EcKeyPair* KeyAgreementKey();
  std::vector<uint8_t> GetKeyAgreement();
  // The shared secret of `protocol` with the platform key of request member 3, or a status.
  uint8_t SharedSecret(uint32_t protocol, std::span<const uint8_t> request,
                       base::SecureBuffer* secret);
  std::vector<uint8_t> TokenUsingPin(SimKeyConfig& config, uint32_t protocol, uint32_t subCommand,
                                     std::span<const uint8_t> request);
  ClientPinAnswer TokenUsingUv(const SimKeyConfig& config, uint32_t protocol,
                               std::span<const uint8_t> request);
  // A fresh token with `permissions` for `rpId`, encrypted for the platform.
  std::vector<uint8_t> IssueToken(const SimKeyConfig& config, uint32_t protocol,
                                  const base::SecureBuffer& secret, uint8_t permissions,
                                  std::string rpId);

  Drbg& rng_;
  EcKeyPair keyAgreement_;
  bool haveKeyAgreement_ = false;
  base::SecureBuffer token_;  // empty until the first token is issued
  uint8_t tokenPermissions_ = 0;
  std::string tokenRpId_;  // empty: not bound to a relying party
};

}  // namespace tolvane::simkey
