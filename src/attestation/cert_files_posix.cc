#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#include "attestation/cert_files.h"

namespace tolvane::attestation {

namespace {

std::string TempDirectory() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = (dir != nullptr && dir[0] != '\0') ? dir : "/tmp";
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// 0 when every byte was written, otherwise the errno of the write that failed.
int WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // No progress on a regular file means no room, whatever the call says.
    if (n == 0) return ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

bool Fail(int error, std::string* why) {
  if (why != nullptr) *why = std::error_code(error, std::generic_category()).message();
  return false;
}

}  // namespace

bool WriteTempCertFile(std::span<const uint8_t> der, std::string& pathMember, std::string* why) {
  // mkstemps creates the file with O_CREAT|O_EXCL and mode 0600: no existing name, and no
  // symbolic link planted under a guessed name, is ever opened.
  std::string pattern = TempDirectory() + "/f1d0XXXXXX.cer";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) return Fail(errno, why);
  int error = WriteAll(fd, der);
  // Some file systems (NFS, quotas) report a failed write only when the file is closed.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    // A short certificate file would open in the viewer as a broken certificate.
    ::unlink(name.data());
    return Fail(error, why);
  }
  pathMember.assign(name.data());
  return true;
}

void DeleteTempCertFile(const std::string& pathMember) {
  if (pathMember.empty()) return;
  ::unlink(pathMember.c_str());
}

}  // namespace tolvane::attestation
