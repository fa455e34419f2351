/*
 * Builds CBOR items by hand: Head writes the initial byte and argument for a major type, Cat joins
 * pieces in order, and Bstr and Tstr put a length head before byte and text strings.
 */
#pragma once

// Hand-made CBOR for answers and expected requests, kept apart from the project's writer so that
// each can catch the other's mistakes.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tolvane::attestation::testing {

// An argument below 24 fits in the initial byte. Larger ones use additional information 24, 25 or
// 26 and follow in one, two or four big-endian bytes. Example: Head(2, 300) gives 0x59 0x01 0x2C.
inline std::vector<uint8_t> Head(uint8_t major, uint64_t argument) {
  const auto m = static_cast<uint8_t>(major << 5);
  if (argument < 24) return {static_cast<uint8_t>(m | argument)};
  if (argument < 0x100) return {static_cast<uint8_t>(m | 24), static_cast<uint8_t>(argument)};
  if (argument < 0x10000) {
    return {static_cast<uint8_t>(m | 25), static_cast<uint8_t>(argument >> 8),
            static_cast<uint8_t>(argument)};
  }
  return {static_cast<uint8_t>(m | 26), static_cast<uint8_t>(argument >> 24),
          static_cast<uint8_t>(argument >> 16), static_cast<uint8_t>(argument >> 8),
          static_cast<uint8_t>(argument)};
}

// Pieces are appended in the order listed; an empty list gives no bytes.
inline std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The length is the byte count, so three bytes start with the head 0x43.
inline std::vector<uint8_t> Bstr(const std::vector<uint8_t>& bytes) {
  return Cat({Head(2, bytes.size()), bytes});
}

// The length counts UTF-8 bytes, not characters, and the text bytes go in unchanged.
inline std::vector<uint8_t> Tstr(const std::string& text) {
  return Cat({Head(3, text.size()), std::vector<uint8_t>(text.begin(), text.end())});
}

}  // namespace tolvane::attestation::testing
