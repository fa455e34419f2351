#pragma once

// Sets the time zone (TZ, in the POSIX form "EST5" or "JST-9") while it lives.

#include <time.h>

#include <optional>
#include <string>

#include "support/scoped_env.h"

namespace tolvane::test_support {

inline void ReadTimeZone() {
#ifdef _WIN32
  _tzset();
#else
  tzset();
#endif
}

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& zone) {
    env_.emplace("TZ", zone);
    ReadTimeZone();
  }
  ~ScopedTimeZone() {
    env_.reset();
    ReadTimeZone();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<ScopedEnv> env_;
};

}  // namespace tolvane::test_support
