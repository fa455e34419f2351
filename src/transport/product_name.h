#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvane::transport {

// The record keeps what fits 64 UTF-16 code units with the terminator.
inline constexpr size_t kProductNameMaxUnits = 63;

// A product string as the device gave it, made safe to show: invalid UTF-8 becomes U+FFFD, NUL
// ends it, it is cut at a code point boundary so that it needs at most `maxUnits` UTF-16 code
// units, and then its control characters are escaped (base::SanitizeUntrustedText). The cut
// counts the device's characters, so an escape is never split.
std::string NormalizeProductName(std::string_view text, size_t maxUnits = kProductNameMaxUnits);

}  // namespace tolvane::transport
