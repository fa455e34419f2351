#include "transport/recording_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tolvane::transport {

std::unique_ptr<RecordingFile> RecordingFile::Create(int directoryFd, const std::string& path,
                                                     std::string* error,
                                                     const std::string& shownPath) {
  const std::string& shown = shownPath.empty() ? path : shownPath;
  const int fd = ::openat(directoryFd, path.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    *error = "cannot create " + shown + ": " + std::strerror(errno);
    return nullptr;
  }
  // The umask may only take bits away; fchmod makes sure of owner-only either way.
  if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
    *error = "cannot restrict " + shown + ": " + std::strerror(errno);
    ::close(fd);
    ::unlinkat(directoryFd, path.c_str(), 0);
    return nullptr;
  }
  return std::unique_ptr<RecordingFile>(new RecordingFile(fd));
}

RecordingFile::~RecordingFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool RecordingFile::WriteLine(std::string_view line) {
  if (fd_ < 0) return false;
  std::string text(line);
  text += '\n';
  std::string_view left = text;
  while (!left.empty()) {
    const ssize_t n = ::write(fd_, left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    left.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool RecordingFile::Close() {
  if (fd_ < 0) return false;
  const int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0;
}

}  // namespace tolvane::transport
