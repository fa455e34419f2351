#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tolvane::cbor::testing {

// "A2 01 02" or "a20102" to bytes; blanks are ignored.
inline std::vector<uint8_t> Hex(std::string_view text) {
  auto nibble = [](char c) -> uint8_t {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    return static_cast<uint8_t>(c - 'A' + 10);
  };
  std::vector<uint8_t> bytes;
  int high = -1;
  for (char c : text) {
    if (c == ' ') continue;
    if (high < 0) {
      high = nibble(c);
    } else {
      bytes.push_back(static_cast<uint8_t>((high << 4) | nibble(c)));
      high = -1;
    }
  }
  // Exact capacity, so that AddressSanitizer sees any read past the last byte.
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace tolvane::cbor::testing
