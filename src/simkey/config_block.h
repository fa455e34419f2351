#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "simkey/apdu.h"
#include "simkey/sim_key_config.h"

namespace tolvane::simkey {

// The two read commands of the configuration block (80 E3 EE 80 and 80 97 00 80): the block and
// 9000, or 6D00 when the command is switched off. None for any other APDU.
std::optional<std::vector<uint8_t>> HandleConfigRead(const Apdu& apdu, const SimKeyConfig& config);

// A plausible block: two header bytes, then every known tag once, with a stray 0x8A between two
// items.
std::vector<uint8_t> DemoConfigBlock();

}  // namespace tolvane::simkey
