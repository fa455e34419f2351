#pragma once

#include <cstdint>
#include <vector>

namespace tolvane::bench {

// CTAP 2.1 authenticatorGetInfo answers (the CBOR map, no status byte): 749 bytes, and 4.4 KB
// with 80 more extension names and 110 more algorithms, the way a key with many vendor
// extensions would answer.
std::vector<uint8_t> GetInfoAnswer600();
std::vector<uint8_t> GetInfoAnswer4K();

}  // namespace tolvane::bench
