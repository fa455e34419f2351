#pragma once

#include <cstdint>
#include <vector>

#include "simkey/sim_key_config.h"

namespace tolvane::simkey {

// The CBOR map of authenticatorGetInfo (CTAP 2.1) for the profile, without the status byte.
std::vector<uint8_t> EncodeGetInfo(const SimKeyConfig& config);

}  // namespace tolvane::simkey
