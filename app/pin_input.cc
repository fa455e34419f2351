#include "pin_input.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tolvane::app {

PinLine ReadPinLine(int fd, base::SecureBuffer* pin, const sigset_t* waitMask) {
  pin->Wipe();
  // The longest PIN plus "\r\n": anything that has no newline within this is too long.
  constexpr size_t kCapacity = kMaxPinBytes + 2;
  base::SecureBuffer line(kCapacity);
  size_t used = 0;
  const uint8_t* newline = nullptr;
  while (used < kCapacity && newline == nullptr) {
    if (waitMask != nullptr) {
      pollfd entry{fd, POLLIN, 0};
      if (::ppoll(&entry, 1, nullptr, waitMask) < 0) {
        return errno == EINTR ? PinLine::kInterrupted : PinLine::kReadFailed;
      }
    }
    // Reads go straight into the wiping buffer, never through a stdio buffer.
    const ssize_t n = ::read(fd, line.data() + used, kCapacity - used);
    if (n < 0 && errno == EINTR && waitMask == nullptr) continue;
    if (n < 0) return PinLine::kReadFailed;
    if (n == 0) break;
    newline =
        static_cast<const uint8_t*>(std::memchr(line.data() + used, '\n', static_cast<size_t>(n)));
    used += static_cast<size_t>(n);
  }
  size_t length = newline != nullptr ? static_cast<size_t>(newline - line.data()) : used;
  if (newline == nullptr && used == kCapacity) return PinLine::kTooLong;
  if (newline == nullptr && used == 0) return PinLine::kEndOfInput;
  if (length > 0 && line[length - 1] == '\r') --length;
  if (length > kMaxPinBytes) return PinLine::kTooLong;
  pin->Assign(line.span().first(length));
  return PinLine::kRead;
}

bool IsPinSource(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return false;
  return S_ISFIFO(status.st_mode) || S_ISREG(status.st_mode) || ::isatty(fd) == 1;
}

}  // namespace tolvane::app
