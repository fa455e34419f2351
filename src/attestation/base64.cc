#include "attestation/base64.h"

#include <algorithm>

namespace tolvane::attestation {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int SextetOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Base64Encode(std::span<const uint8_t> bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t group =
        (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    text.push_back(kAlphabet[(group >> 18) & 0x3F]);
    text.push_back(kAlphabet[(group >> 12) & 0x3F]);
    text.push_back(kAlphabet[(group >> 6) & 0x3F]);
    text.push_back(kAlphabet[group & 0x3F]);
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t group = uint32_t{bytes[i]} << 16;
    if (rest == 2) group |= uint32_t{bytes[i + 1]} << 8;
    text.push_back(kAlphabet[(group >> 18) & 0x3F]);
    text.push_back(kAlphabet[(group >> 12) & 0x3F]);
    text.push_back(rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=');
    text.push_back('=');
  }
  return text;
}

std::vector<uint8_t> Base64Decode(std::string_view text) {
  const size_t end = std::min(text.find('\0'), text.size());
  std::vector<uint8_t> bytes;
  bytes.reserve(end / 4 * 3 + 3);
  uint32_t bits = 0;
  int counted = 0;  // characters of the current group of four
  for (size_t i = 0; i < end; ++i) {
    const char c = text[i];
    if (c == '=') {
      // A group cannot end after one character: "x=" without a second "=" is malformed.
      const bool nextIsPad = i + 1 < end && text[i + 1] == '=';
      if (counted == 1 && !nextIsPad) return {};
      continue;
    }
    const int sextet = SextetOf(c);
    if (sextet < 0) continue;
    bits = (bits << 6) | static_cast<uint32_t>(sextet);
    ++counted;
    if (counted == 2) bytes.push_back(static_cast<uint8_t>(bits >> 4));
    if (counted == 3) bytes.push_back(static_cast<uint8_t>(bits >> 2));
    if (counted == 4) {
      bytes.push_back(static_cast<uint8_t>(bits));
      bits = 0;
      counted = 0;
    }
  }
  return bytes;
}

}  // namespace tolvane::attestation
