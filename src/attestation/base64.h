#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tolvane::attestation {

// RFC 4648 Base64, standard alphabet, "=" padding, no line breaks.
std::string Base64Encode(std::span<const uint8_t> bytes);

}  // namespace tolvane::attestation
