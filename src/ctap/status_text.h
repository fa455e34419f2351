#pragma once

#include <cstdint>
#include <string>

namespace tolvane::ctap {

// One-line message for a CTAP status code (0x00..0xFF) or an ISO 7816 status word. The match is
// on the whole value: nothing is masked and status-word families are not matched by range.
// Anything without a message of its own gives "Unknown Error".
std::string GetStatusText(int32_t code);

}  // namespace tolvane::ctap
