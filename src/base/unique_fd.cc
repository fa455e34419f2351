#include "base/unique_fd.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>

namespace tolvane::base {

namespace {

// One write call; the CRT's on Windows takes an unsigned int count.
long WriteOnce(int fd, std::string_view bytes) {
#ifdef _WIN32
  return _write(fd, bytes.data(), static_cast<unsigned>(std::min<size_t>(bytes.size(), INT_MAX)));
#else
  return static_cast<long>(::write(fd, bytes.data(), bytes.size()));
#endif
}

}  // namespace

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

bool UniqueFd::Close() {
  const int fd = fd_;
  fd_ = -1;
  return fd >= 0 && ::close(fd) == 0;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const long n = WriteOnce(fd, bytes);
    if (n < 0 && errno == EINTR) continue;
    // No progress on a regular file means no room, whatever the call says.
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace tolvane::base
