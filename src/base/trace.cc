/*
 * Gates diagnostic output on an environment flag read once, and serialises writes so concurrent
 * lines do not interleave.
 */
#include "base/trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace tolvane::base {

bool TraceEnabled() {
  static const bool enabled = [] {
    const char* value = std::getenv("TOLVANE_TRACE");
    // Only the exact value "1" turns tracing on.
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return enabled;
}

void Trace(std::string_view line) {
  if (!TraceEnabled()) return;
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  if (line.empty() || line.back() != '\n') std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace tolvane::base
