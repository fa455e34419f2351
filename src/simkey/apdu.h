#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tolvane::simkey {

// One command APDU, short or extended form (ISO 7816-4 cases 1 to 4).
struct Apdu {
  uint8_t cla = 0;
  uint8_t ins = 0;
  uint8_t p1 = 0;
  uint8_t p2 = 0;
  std::span<const uint8_t> data;
  bool extended = false;
  bool hasLe = false;
  uint32_t le = 0;  // 0 in the encoding means the maximum (256 or 65536)
};

// None when the bytes are not a well-formed APDU.
std::optional<Apdu> ParseApdu(std::span<const uint8_t> bytes);

// Data followed by the status word, big-endian.
std::vector<uint8_t> ApduResponse(std::span<const uint8_t> data, uint16_t status);

}  // namespace tolvane::simkey
