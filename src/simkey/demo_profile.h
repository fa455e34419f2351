#pragma once

#include <array>
#include <cstdint>

#include "simkey/sim_key_config.h"

namespace tolvane::simkey {

inline constexpr uint16_t kDemoVendorId = 0x1915;
inline constexpr uint16_t kDemoProductId = 0x521F;
inline constexpr uint16_t kDemoRelease = 0x0527;
inline constexpr char kDemoProductName[] = "Tolvane Demo Key";
inline constexpr std::array<uint8_t, 5> kDemoVendorRid{0xF1, 0xD0, 0x00, 0x00, 0x01};
inline constexpr std::array<uint8_t, 16> kDemoAaguid{
    0x7D, 0x1F, 0x3C, 0x52, 0xA8, 0x4E, 0x4B, 0x21, 0x9C, 0x0D, 0x6E, 0x15, 0xF2, 0x93, 0xB8, 0x40};

// The demo key: one FIDO interface, every applet, the configuration block, PIN "123456", and a
// user who touches the key at once (so tests do not wait).
SimKeyConfig DemoProfile();

// The demo key as `tolvane --demo` shows it: the user takes a moment to touch the key.
SimKeyConfig InteractiveDemoProfile();

// The demo key as a CTAP 2.1 key that speaks PIN/UV auth protocol two only: it lists nothing
// else in getInfo and refuses protocol one.
SimKeyConfig ProtocolTwoOnlyProfile();

// The 16-byte answer of the applet version command, with the version at bytes 8 and 9.
std::vector<uint8_t> AppletVersionAnswer(uint8_t major, uint8_t minor);

}  // namespace tolvane::simkey
