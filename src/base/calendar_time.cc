#include "base/calendar_time.h"

#include <cstdint>

namespace tolvane::base {

#ifdef _WIN32
namespace {

// The Windows C runtime converts only times from 1970-01-01 to 3000-12-31 (UTC). The Gregorian
// calendar repeats every 400 years, weekdays included, so a time outside is moved into that
// range by whole cycles, converted, and its year moved back. A day's margin at both ends leaves
// room for any zone offset.
constexpr int64_t kCycleSeconds = int64_t{146097} * 86400;
constexpr int64_t kFirst = 86400;
constexpr int64_t kLast = int64_t{32535215999} - 86400;  // 3000-12-31T23:59:59Z, less a day
constexpr int64_t kFarthest = int64_t{1} << 50;          // far beyond any year an int holds

template <typename Convert>
bool ConvertInRange(std::time_t when, std::tm* out, Convert convert) {
  const int64_t seconds = when;
  if (seconds < -kFarthest || seconds > kFarthest) return false;
  int64_t cycles = 0;
  if (seconds < kFirst) cycles = -((kFirst - seconds + kCycleSeconds - 1) / kCycleSeconds);
  if (seconds > kLast) cycles = (seconds - kLast + kCycleSeconds - 1) / kCycleSeconds;
  const std::time_t moved = static_cast<std::time_t>(seconds - cycles * kCycleSeconds);
  if (convert(out, &moved) != 0) return false;
  out->tm_year += static_cast<int>(cycles * 400);
  return true;
}

}  // namespace

bool ToLocalTime(std::time_t when, std::tm* out) {
  return ConvertInRange(when, out, localtime_s);
}

bool ToUtcTime(std::time_t when, std::tm* out) {
  return ConvertInRange(when, out, gmtime_s);
}
#else
bool ToLocalTime(std::time_t when, std::tm* out) {
  return localtime_r(&when, out) != nullptr;
}

bool ToUtcTime(std::time_t when, std::tm* out) {
  return gmtime_r(&when, out) != nullptr;
}
#endif

}  // namespace tolvane::base
