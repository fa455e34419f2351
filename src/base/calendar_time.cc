#include "base/calendar_time.h"

namespace tolvane::base {

// The reentrant forms differ only in name and argument order between the C libraries.
bool ToLocalTime(std::time_t when, std::tm* out) {
#ifdef _WIN32
  return localtime_s(out, &when) == 0;
#else
  return localtime_r(&when, out) != nullptr;
#endif
}

bool ToUtcTime(std::time_t when, std::tm* out) {
#ifdef _WIN32
  return gmtime_s(out, &when) == 0;
#else
  return gmtime_r(&when, out) != nullptr;
#endif
}

}  // namespace tolvane::base
