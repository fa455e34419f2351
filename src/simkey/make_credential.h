#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "simkey/client_pin.h"
#include "simkey/sim_crypto.h"
#include "simkey/sim_key_config.h"

namespace tolvane::simkey {

struct MakeCredentialResult {
  std::vector<uint8_t> payload;  // status byte, then the CBOR answer
  bool needsTouch = false;       // true once the request passed every check
};

// authenticatorMakeCredential with packed (or self, or none) attestation. `request`: the CBOR map
// after the command byte. The new credential is not kept: nothing ever asks for it again.
MakeCredentialResult MakeCredential(const SimKeyConfig& config, std::span<const uint8_t> request,
                                    const ClientPin& pin, Drbg& rng, uint32_t* signCount);

}  // namespace tolvane::simkey
