#pragma once

// The simulated key's cryptography is the tool's own (crypto/); these declarations give it the
// names the simulated key's files use, and its own DRBG personalisation.

#include <cstdint>

#include "crypto/digest.h"
#include "crypto/drbg.h"
#include "crypto/p256.h"

namespace tolvane::simkey {

// A CTR-DRBG personalised for the simulated key.
class Drbg : public crypto::Drbg {
 public:
  Drbg() : crypto::Drbg(kPersonalisation) {}

 private:
  static constexpr uint8_t kPersonalisation[] = {'t', 'o', 'l', 'v', 'a', 'n', 'e',
                                                 '-', 's', 'i', 'm', 'k', 'e', 'y'};
};

using crypto::EcdhSharedX;
using crypto::EcKeyPair;
using crypto::GenerateKeyPair;
using crypto::HmacSha256;
using crypto::Sha256;
using crypto::SignEcdsaDer;

}  // namespace tolvane::simkey
