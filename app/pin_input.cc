#include "pin_input.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/file_system.h"

namespace tolvane::app {

PinLine ReadPinLine(int fd, base::SecureBuffer* pin, const PinWaitMask* waitMask) {
  pin->Wipe();
  // The longest PIN plus "\r\n": anything that has no newline within this is too long.
  constexpr size_t kCapacity = kMaxPinBytes + 2;
  base::SecureBuffer line(kCapacity);
  size_t used = 0;
  const uint8_t* newline = nullptr;
  while (used < kCapacity && newline == nullptr) {
#ifndef _WIN32
    if (waitMask != nullptr) {
      pollfd entry{fd, POLLIN, 0};
      if (::ppoll(&entry, 1, nullptr, waitMask) < 0) {
        return errno == EINTR ? PinLine::kInterrupted : PinLine::kReadFailed;
      }
    }
#else
    (void)waitMask;
#endif
    // Reads go straight into the wiping buffer, never through a stdio buffer. The signals a
    // wait mask lets in are blocked here, so an interrupted read is simply resumed.
    const long n = base::ReadSome(fd, line.data() + used, kCapacity - used);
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
#ifdef _WIN32
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  switch (GetFileType(handle)) {
    case FILE_TYPE_PIPE:
    case FILE_TYPE_DISK: return true;
    // NUL is a character device too; only a console is a terminal.
    case FILE_TYPE_CHAR: return GetConsoleMode(handle, &mode) != FALSE;
    default: return false;
  }
#else
  struct stat status {};
  if (::fstat(fd, &status) != 0) return false;
  return S_ISFIFO(status.st_mode) || S_ISREG(status.st_mode) || ::isatty(fd) == 1;
#endif
}

}  // namespace tolvane::app
