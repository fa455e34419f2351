#pragma once

#include <string>

namespace tolvane::ui {

// The metadata explorer's base address (scheme and host, no trailing slash): a build setting.
const char* MetadataExplorerBase();

// The explorer address for the value text of a hardware-list row, or "" when the text does not
// begin with "aaguid" or the address would not fit 255 bytes.
std::string MetadataExplorerAddress(const std::string& valueText,
                                    const std::string& base = MetadataExplorerBase());

// The explorer address of the AAGUID `aaguidHex` (hex digits of either case), as the AAGUID row
// of the hardware list names it; "" for no AAGUID.
std::string MetadataExplorerAddressOfAaguid(const std::string& aaguidHex,
                                            const std::string& base = MetadataExplorerBase());

}  // namespace tolvane::ui
