#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::attestation {

// RFC 4648 Base64, standard alphabet, "=" padding, no line breaks.
std::string Base64Encode(std::span<const uint8_t> bytes);

// Decodes up to the first zero character or the end of `text`. Characters outside the alphabet
// are skipped, and so is "=", except that an "=" standing after a group's single character and
// not followed by another "=" makes the whole result empty.
std::vector<uint8_t> Base64Decode(std::string_view text);

}  // namespace tolvane::attestation
