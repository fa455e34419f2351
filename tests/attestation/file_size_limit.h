#pragma once

// POSIX only: a file size limit for the writes of this process.

#include <signal.h>
#include <sys/resource.h>

namespace tolvane::attestation::testing {

// Files of this process may grow to `bytes` while it lives: a write past that stops short and
// then fails with EFBIG, as on a file system that fills up half-way (SIGXFSZ is ignored
// meanwhile, or it would end the test).
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
    previousHandler_ = signal(SIGXFSZ, SIG_IGN);
  }
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previousHandler_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t previousHandler_ = SIG_DFL;
};

}  // namespace tolvane::attestation::testing
