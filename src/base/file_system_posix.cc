#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_system.h"

namespace tolvane::base {

namespace {

constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

// The umask may only take bits away; fchmod makes sure of owner-only either way.
int OwnerOnly(int fd) {
  if (fd < 0 || ::fchmod(fd, S_IRUSR | S_IWUSR) == 0) return fd;
  const int error = errno;
  ::close(fd);
  errno = error;
  return -1;
}

}  // namespace

Directory::Directory() : fd_(AT_FDCWD) {}

Directory::~Directory() {
  if (fd_ >= 0) ::close(fd_);
}

bool Directory::Open(const std::string& path, bool noFollow) {
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
  if (fd < 0) return false;
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return true;
}

int Directory::CreateNewFile(const std::string& name) const {
  const int fd = ::openat(fd_, name.c_str(), kCreateFlags, S_IRUSR | S_IWUSR);
  const int owned = OwnerOnly(fd);
  // A file begun but not restricted is not left behind.
  if (fd >= 0 && owned < 0) {
    const int error = errno;
    ::unlinkat(fd_, name.c_str(), 0);
    errno = error;
  }
  return owned;
}

bool Directory::Remove(const std::string& name) const {
  return ::unlinkat(fd_, name.c_str(), 0) == 0;
}

bool Directory::Has(const std::string& name) const {
  struct stat info {};
  return ::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

bool Directory::Rename(const std::string& from, const std::string& to) const {
  return ::renameat(fd_, from.c_str(), fd_, to.c_str()) == 0;
}

const Directory& CurrentDirectory() {
  static const Directory current;
  return current;
}

bool MakePrivateDirectory(const std::string& path) {
  return ::mkdir(path.c_str(), S_IRWXU) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int CreateNewFile(const std::string& path) {
  return CurrentDirectory().CreateNewFile(path);
}

int OpenForReading(const std::string& path, bool noFollow) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
}

bool IsRegularFile(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

long ReadSome(int fd, void* buffer, size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

bool SyncFile(int fd) {
  return ::fsync(fd) == 0;
}

bool RemoveFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool IsPathSeparator(char c) {
  return c == '/';
}

}  // namespace tolvane::base
