#include "diagnostics_bundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/unique_fd.h"

namespace tolvane::app {

namespace {

std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

std::string DefaultBundleName(std::time_t now) {
  std::tm local{};
  char text[32] = {};
  if (localtime_r(&now, &local) == nullptr ||
      std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local) == 0) {
    return "tolvane-diagnostics";
  }
  return std::string("tolvane-diagnostics-") + text;
}

bool BundleDirectory::Open(const std::string& requested, std::time_t now, std::string* error) {
  return requested.empty() ? OpenAt(DefaultBundleName(now), true, error)
                           : OpenAt(requested, false, error);
}

bool BundleDirectory::OpenNewIn(const std::string& parent, std::time_t now, std::string* error) {
  if (parent.empty()) {
    *error = "no directory was given for the diagnostics";
    return false;
  }
  const std::string separator = parent.back() == '/' ? "" : "/";
  return OpenAt(parent + separator + DefaultBundleName(now), true, error);
}

bool BundleDirectory::OpenAt(const std::string& path, bool mustBeNew, std::string* error) {
  path_ = path;
  if (::mkdir(path_.c_str(), S_IRWXU) != 0 && (errno != EEXIST || mustBeNew)) {
    *error = SystemError("cannot create directory", path_);
    return false;
  }
  // O_NOFOLLOW: a link put in the directory's place is refused, not followed.
  fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) {
    *error = SystemError("cannot open directory", path_);
    return false;
  }
  return true;
}

BundleDirectory::~BundleDirectory() {
  if (fd_ >= 0) ::close(fd_);
}

bool BundleDirectory::WriteFile(const std::string& name, std::string_view content,
                                std::string* error) const {
  const std::string shown = path_ + "/" + name;
  const int fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
  if (fd < 0) {
    *error = SystemError("cannot create", shown);
    return false;
  }
  const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && base::WriteAll(fd, content);
  if (::close(fd) != 0 || !written) {
    *error = SystemError("cannot write", shown);
    ::unlinkat(fd_, name.c_str(), 0);
    return false;
  }
  return true;
}

}  // namespace tolvane::app
