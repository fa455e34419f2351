#pragma once

#include <ctime>

namespace tolvane::base {

// Thread-safe broken-down time: false when `when` cannot be represented.
bool ToLocalTime(std::time_t when, std::tm* out);
bool ToUtcTime(std::time_t when, std::tm* out);

}  // namespace tolvane::base
