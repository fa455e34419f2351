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

RecordingFile::~RecordingFile() = default;

bool RecordingFile::WriteLine(std::string_view line) {
  if (fd_.get() < 0) return false;
  std::string text(line);
  text += '\n';
  return base::WriteAll(fd_.get(), text);
}

bool RecordingFile::Close() {
  return fd_.Close();
}

}  // namespace tolvane::transport
