#include "transport/product_name.h"

#include <cstdint>

#include "base/text.h"

namespace tolvane::transport {

namespace {

// Length of the UTF-8 sequence that starts with `lead`; the text is already valid.
size_t SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

}  // namespace

std::string NormalizeProductName(std::string_view text, size_t maxUnits) {
  const std::string valid = base::SanitizeUtf8(text);
  size_t units = 0;
  size_t end = 0;
  while (end < valid.size()) {
    const size_t length = SequenceLength(static_cast<uint8_t>(valid[end]));
    // Code points above U+FFFF (four UTF-8 bytes) take a surrogate pair.
    const size_t needed = length == 4 ? 2 : 1;
    if (units + needed > maxUnits) break;
    units += needed;
    end += length;
  }
  return base::SanitizeUntrustedText(std::string_view(valid).substr(0, end));
}

}  // namespace tolvane::transport
