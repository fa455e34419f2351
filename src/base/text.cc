/*
 * Turns bytes into display text: upper-case hex, UTF-8 encoding of single code points, printf into
 * strings, and two sanitizers built on one UTF-8 walker. SanitizeUtf8 keeps every well-formed
 * sequence and replaces each bad byte. SanitizeUntrustedText copies a leading printable-ASCII run
 * as it is, then walks the rest and escapes control and hidden format characters through
 * AppendUntrustedCodePoint.
 */
#include "base/text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace tolvane::base {

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
// UTF-8 bytes of U+FFFD, appended once for each byte the walker rejects.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
}  // namespace

std::string HexUpper(std::span<const uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    // High nibble first: 0xAB gives "AB".
    text.push_back(kHexDigits[b >> 4]);
    text.push_back(kHexDigits[b & 0x0F]);
  }
  return text;
}

std::string HexUpperSpaced(std::span<const uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 3);
  for (uint8_t b : bytes) {
    text.push_back(kHexDigits[b >> 4]);
    text.push_back(kHexDigits[b & 0x0F]);
    // Every byte, the last included, is followed by a blank: {0x01, 0xFF} gives "01 FF ".
    text.push_back(' ');
  }
  return text;
}

void AppendUtf8(std::string& out, uint32_t codePoint) {
  uint32_t cp = codePoint;
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // With a null buffer of size zero vsnprintf only returns the length needed; the copy is consumed
  // here because args cannot be reused once a call has consumed it.
  const int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  // A negative result (an encoding error) or an empty output leaves the string empty.
  if (needed > 0) {
    std::vector<char> buffer(static_cast<size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    text.assign(buffer.data(), static_cast<size_t>(needed));
  }
  va_end(args);
  return text;
}

namespace {

// Walks `bytes` as UTF-8 up to the first NUL: `valid(codePoint, sequence)` for every well-formed
// sequence, `invalid()` for every byte that starts none (overlong forms, surrogates, values past
// U+10FFFF and truncated sequences included).
template <typename Valid, typename Invalid>
void WalkUtf8(std::string_view bytes, Valid&& valid, Invalid&& invalid) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<uint8_t>(bytes[i]);
    // An embedded NUL ends the text; the bytes after it are dropped.
    if (c == 0) break;
    if (c < 0x80) {
      valid(uint32_t{c}, bytes.substr(i, 1));
      ++i;
      continue;
    }
    size_t length = 0;
    uint32_t min = 0;
    uint32_t cp = 0;
    // C0 and C1 could only start overlong two-byte forms, and F5..FF start nothing, so they leave
    // length 0 and are rejected.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2, min = 0x80, cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3, min = 0x800, cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4, min = 0x10000, cp = c & 0x07u;
    }
    bool ok = length != 0 && i + length <= bytes.size();
    for (size_t k = 1; ok && k < length; ++k) {
      const auto cc = static_cast<uint8_t>(bytes[i + k]);
      if ((cc & 0xC0) != 0x80) {
        ok = false;
      } else {
        cp = (cp << 6) | (cc & 0x3Fu);
      }
    }
    // Catches what the lead byte cannot: E0 80 80 decodes to 0, below min 0x800, so each of its
    // three bytes becomes a replacement.
    if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (ok) {
      valid(cp, bytes.substr(i, length));
      i += length;
    } else {
      invalid();
      // Only the lead byte is skipped, so the byte after it is examined again as a possible start
      // of a sequence.
      ++i;
    }
  }
}

}  // namespace

std::string SanitizeUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  WalkUtf8(
      bytes, [&](uint32_t, std::string_view sequence) { out.append(sequence); },
      [&] { out.append(kReplacement); });
  return out;
}

bool IsControlCharacter(uint32_t codePoint) {
  return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

bool IsHiddenFormatCharacter(uint32_t codePoint) {
  const uint32_t c = codePoint;
  return c == 0x061C || c == 0x200B || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB);
}

void AppendUntrustedCodePoint(std::string& out, uint32_t codePoint) {
  static constexpr char kLowerHex[] = "0123456789abcdef";
  if (IsControlCharacter(codePoint)) {
    out.append("\\x");
    // Control points are all below 0xA0, so two digits suffice: ESC gives "\x1b".
    out.push_back(kLowerHex[codePoint >> 4]);
    out.push_back(kLowerHex[codePoint & 0x0F]);
  } else if (IsHiddenFormatCharacter(codePoint)) {
    out.append("\\u");
    for (int shift = 12; shift >= 0; shift -= 4)
      out.push_back(kLowerHex[(codePoint >> shift) & 0x0F]);
  } else {
    AppendUtf8(out, codePoint);
  }
}

std::string SanitizeUntrustedText(std::string_view bytes) {
  // Printable ASCII, what keys nearly always send, is the same bytes out: copied at once.
  const auto plain =
      std::find_if(bytes.begin(), bytes.end(), [](char c) { return c < 0x20 || c > 0x7E; });
  std::string out(bytes.begin(), plain);
  if (plain == bytes.end()) return out;
  out.reserve(bytes.size());
  WalkUtf8(
      bytes.substr(static_cast<size_t>(plain - bytes.begin())),
      [&](uint32_t codePoint, std::string_view sequence) {
        if (IsControlCharacter(codePoint) || IsHiddenFormatCharacter(codePoint)) {
          AppendUntrustedCodePoint(out, codePoint);
        } else {
          out.append(sequence);
        }
      },
      [&] { out.append(kReplacement); });
  return out;
}

}  // namespace tolvane::base
