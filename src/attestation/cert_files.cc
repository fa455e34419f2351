#include "attestation/cert_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace tolvane::attestation {

namespace {

std::string TempDirectory() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = (dir != nullptr && dir[0] != '\0') ? dir : "/tmp";
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteTempCertFile(std::span<const uint8_t> der, std::string& pathMember) {
  // mkstemps creates the file with O_CREAT|O_EXCL and mode 0600: no existing name, and no
  // symbolic link planted under a guessed name, is ever opened.
  std::string pattern = TempDirectory() + "/f1d0XXXXXX.cer";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) return false;
  pathMember.assign(name.data());
  WriteAll(fd, der);
  ::close(fd);
  return true;
}

void DeleteTempCertFile(const std::string& pathMember) {
  if (pathMember.empty()) return;
  ::unlink(pathMember.c_str());
}

}  // namespace tolvane::attestation
