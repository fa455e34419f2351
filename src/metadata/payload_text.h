#pragma once

// The texts the metadata payload reader keeps, and the byte classes of its string scan.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tolvane::metadata::payload {

// AAGUID "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (dashes optional) as `digits` lower-case digits.
std::optional<std::string> NormalisedHex(const std::string& text, size_t digits);

// `text` sanitised and cut to at most `limit` bytes, never inside a UTF-8 sequence. As each
// byte read gives at least one byte sanitised, the first `limit` bytes of the result depend on
// no more than the first `limit` + 3 bytes of `text`.
std::string Cut(const std::string& text, size_t limit);

// Appends the UTF-8 form of the code point `code`.
void AppendUtf8(uint32_t code, std::string* out);

// Byte classes inside a string: 0 passes through, the others stop the fast scan.
enum : uint8_t { kPlain = 0, kQuote, kBackslash, kControl, kHigh };

struct StringClasses {
  uint8_t of[256];
  constexpr StringClasses() : of() {
    for (int c = 0; c < 256; ++c) {
      of[c] = c < 0x20 ? kControl : c >= 0x80 ? kHigh : kPlain;
    }
    of[static_cast<uint8_t>('"')] = kQuote;
    of[static_cast<uint8_t>('\\')] = kBackslash;
  }
};
constexpr StringClasses kStringClasses;

}  // namespace tolvane::metadata::payload
