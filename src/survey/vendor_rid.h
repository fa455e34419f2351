#pragma once

#include <array>
#include <cstdint>

namespace tolvane::survey {

// The maker's registered application provider identifier (ISO 7816-4 RID): the head of the
// Windows Hello and OTP applet identifiers.
inline constexpr std::array<uint8_t, 5> VendorRid = {0xF1, 0xD0, 0x00, 0x00, 0x01};

}  // namespace tolvane::survey
