/*
 * Turns decoded payload strings into what entries keep: hex identifiers with dashes dropped and
 * letters lowered, texts sanitised and cut on a UTF-8 boundary, and escaped code points written
 * back as UTF-8.
 */
#include "metadata/payload_text.h"

#include <cctype>

#include "base/text.h"

namespace tolvane::metadata::payload {

std::optional<std::string> NormalisedHex(const std::string& text, size_t digits) {
  std::string hex;
  for (char c : text) {
    if (c == '-') continue;
    // Checking the size before pushing turns a surplus digit into failure at once: with 32 digits
    // wanted, a 33rd returns empty.
    if (!std::isxdigit(static_cast<unsigned char>(c)) || hex.size() == digits) return std::nullopt;
    hex.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  if (hex.size() != digits) return std::nullopt;
  return hex;
}

std::string Cut(const std::string& text, size_t limit) {
  std::string clean = base::SanitizeUntrustedText(text);
  if (clean.size() > limit) {
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80) --cut;
    clean.resize(cut);
  }
  return clean;
}

void AppendUtf8(uint32_t code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace tolvane::metadata::payload
