#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "simkey/apdu.h"
#include "simkey/sim_crypto.h"
#include "simkey/sim_key_config.h"

namespace tolvane::simkey {

// U2F REGISTER (FIDO U2F raw messages). The user "touches" the key a set time after the first
// attempt; until then the answer is 6985, as a real key answers while it waits.
class U2fRegistration {
 public:
  explicit U2fRegistration(Drbg& rng) : rng_(rng) {}

  // The whole answer: data and status word (before any response chaining).
  std::vector<uint8_t> Register(const SimKeyConfig& config, const Apdu& apdu);

 private:
  Drbg& rng_;
  std::optional<std::chrono::steady_clock::time_point> touchAt_;
};

}  // namespace tolvane::simkey
