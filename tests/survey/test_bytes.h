/*
 * Turns hexadecimal test data into bytes, so tests can write APDUs and answers as readable
 * strings. A stray character or a dangling digit fails the running test, but the bytes parsed so
 * far are still returned.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace tolvane::survey {

// Bytes from hexadecimal digits; blanks between them are ignored.
inline std::vector<uint8_t> Bytes(std::string_view hex) {
  std::vector<uint8_t> bytes;
  int high = -1;
  for (char c : hex) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) {
      if (c != ' ') ADD_FAILURE() << "not a hex digit in test data: " << c;
      continue;
    }
    // Two digits make one byte, high digit first: "A4" gives 0xA4.
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  if (high >= 0) ADD_FAILURE() << "odd number of hex digits in test data: " << hex;
  return bytes;
}

}  // namespace tolvane::survey
