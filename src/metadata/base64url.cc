#include "metadata/base64url.h"

namespace tolvane::metadata {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The value of each character, or 0xFF for one outside the alphabet.
struct DecodeTable {
  uint8_t of[256];
  constexpr DecodeTable() : of() {
    for (uint8_t& value : of) value = 0xFF;
    for (int i = 0; i < 64; ++i) of[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  }
};
constexpr DecodeTable kDecode;

}  // namespace

bool Base64UrlDecodeInto(std::string_view text, std::vector<uint8_t>* out) {
  const size_t tail = text.size() % 4;
  if (tail == 1) return false;
  out->resize(text.size() / 4 * 3 + (tail == 0 ? 0 : tail - 1));
  const auto* in = reinterpret_cast<const uint8_t*>(text.data());
  uint8_t* to = out->data();
  // Four characters at a time; any character outside the alphabet sets the top bits of one of
  // the four values, so a single test after the group catches it.
  const size_t whole = text.size() - tail;
  for (size_t i = 0; i < whole; i += 4, to += 3) {
    const uint32_t a = kDecode.of[in[i]], b = kDecode.of[in[i + 1]], c = kDecode.of[in[i + 2]],
                   d = kDecode.of[in[i + 3]];
    if ((a | b | c | d) & 0xC0) return false;
    const uint32_t bits = a << 18 | b << 12 | c << 6 | d;
    to[0] = static_cast<uint8_t>(bits >> 16);
    to[1] = static_cast<uint8_t>(bits >> 8);
    to[2] = static_cast<uint8_t>(bits);
  }
  if (tail == 0) return true;
  uint32_t bits = 0;
  for (size_t i = whole; i < text.size(); ++i) {
    const uint32_t value = kDecode.of[in[i]];
    if (value & 0xC0) return false;
    bits = bits << 6 | value;
  }
  // Two characters hold one byte and four spare bits, three hold two bytes and two spare bits;
  // the spare bits pad and must be zero in a canonical encoding.
  if (tail == 2) {
    if (bits & 0x0F) return false;
    to[0] = static_cast<uint8_t>(bits >> 4);
  } else {
    if (bits & 0x03) return false;
    to[0] = static_cast<uint8_t>(bits >> 10);
    to[1] = static_cast<uint8_t>(bits >> 2);
  }
  return true;
}

std::optional<std::vector<uint8_t>> Base64UrlDecode(std::string_view text) {
  std::vector<uint8_t> out;
  if (!Base64UrlDecodeInto(text, &out)) return std::nullopt;
  return out;
}

std::string Base64UrlEncode(const std::vector<uint8_t>& bytes) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (uint8_t b : bytes) {
    bits = (bits << 8) | b;
    count += 8;
    while (count >= 6) {
      count -= 6;
      out.push_back(kAlphabet[(bits >> count) & 0x3F]);
    }
    bits &= (1u << count) - 1;
  }
  if (count > 0) out.push_back(kAlphabet[(bits << (6 - count)) & 0x3F]);
  return out;
}

}  // namespace tolvane::metadata

namespace tolvane::metadata {

std::optional<std::vector<uint8_t>> Base64StandardDecode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
    ++padding;
  }
  std::string mapped(text.substr(0, text.size() - padding));
  for (char& c : mapped) {
    if (c == '-' || c == '_') return std::nullopt;
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return Base64UrlDecode(mapped);
}

}  // namespace tolvane::metadata
