#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

bool Directory::OpenForOutput(const std::string& path, std::string* why) {
  const std::string what = "cannot open directory " + path + ": ";
  // The folder itself first. A link in its place fails with ELOOP, or on Linux with ENOTDIR
  // (O_DIRECTORY is checked on the link), so lstat tells a link from a file.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  const int refused = errno;
  struct stat entry {};
  if (fd < 0 && (refused == ELOOP || refused == ENOTDIR) && ::lstat(path.c_str(), &entry) == 0 &&
      S_ISLNK(entry.st_mode)) {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      *why = what + (errno == ENOENT    ? "a symbolic link to nothing"
                     : errno == ENOTDIR ? "a symbolic link to something that is not a directory"
                                        : std::strerror(errno));
      return false;
    }
    // Owned by the user, checked on what was opened: a link planted in a shared place does not
    // lead our files into another user's folder.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid()) {
      ::close(fd);
      *why = what + "a symbolic link to a directory owned by another user";
      return false;
    }
  } else if (fd < 0) {
    *why = what + std::strerror(refused);
    return false;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return true;
}

bool Directory::OpenChild(const Directory& parent, const std::string& name) {
  const int fd =
      ::openat(parent.fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return true;
}

bool Directory::MakePrivateDirectory(const std::string& name) const {
  return ::mkdirat(fd_, name.c_str(), S_IRWXU) == 0;
}

bool Directory::RemoveEmptyDirectory(const std::string& name) const {
  return ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0;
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

int OpenFileForReading(const std::string& path, bool noFollow, std::string* why) {
  const auto notRegular = [&] {
    *why = path + " is not a regular file";
    return -1;
  };
  // What is plainly no file is not even opened: opening a device can have effects of its own.
  // (A link refused by `noFollow` is left to the open, which says so.)
  struct stat info {};
  const int looked = noFollow ? ::lstat(path.c_str(), &info) : ::stat(path.c_str(), &info);
  if (looked == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) return notRegular();
  // O_NONBLOCK: should a FIFO take the name's place meanwhile, the open returns at once instead
  // of waiting for a writer; fstat then decides on what was actually opened.
  const int fd = ::open(path.c_str(),
                        O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (noFollow ? O_NOFOLLOW : 0));
  if (fd < 0) {
    *why = "cannot open " + path + ": " + std::strerror(errno);
    return -1;
  }
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return notRegular();
  }
  // A regular file reads the same either way; the flag goes so that reads keep their usual
  // meaning.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    *why = "cannot read " + path + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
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
