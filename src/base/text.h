#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tolvane::base {

// "%02X" per byte, no separators.
std::string HexUpper(std::span<const uint8_t> bytes);
// "%02X " per byte: each byte followed by a blank, as in the certificate and configuration rows.
std::string HexUpperSpaced(std::span<const uint8_t> bytes);

// Appends one code point as UTF-8; surrogates and values past U+10FFFF become U+FFFD.
void AppendUtf8(std::string& out, uint32_t codePoint);

// printf into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Bytes from a key shown as text: valid UTF-8 passes unchanged, every invalid sequence becomes
// U+FFFD, and NUL ends the text.
std::string SanitizeUtf8(std::string_view bytes);

}  // namespace tolvane::base
