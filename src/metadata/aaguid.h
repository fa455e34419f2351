#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tolvane::metadata {

// The attestation certificate's AAGUID extension: an OCTET STRING (04 10) of the 16 bytes.
inline constexpr size_t kAaguidExtensionHeader = 2;
inline constexpr size_t kAaguidSize = 16;

// An AAGUID as metadata statements write it: lowercase hex digits, dashed 8-4-4-4-12 when it
// has 16 bytes, plain digits for any other length.
std::string AaguidText(std::span<const uint8_t> bytes);

}  // namespace tolvane::metadata
