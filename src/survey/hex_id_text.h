#pragma once

#include <cstdint>
#include <string_view>

namespace tolvane::survey {

// Reads a USB id text from a device path the way wcstoul does with base 16: leading white space
// skipped, an optional sign and "0x" prefix accepted, reading stops at the first character that
// is not a hexadecimal digit, no digits give 0. A value past 32 bits gives 0xFFFFFFFF; a minus
// sign negates modulo 2^32.
uint32_t ParseHexIdText(std::string_view text);

}  // namespace tolvane::survey
