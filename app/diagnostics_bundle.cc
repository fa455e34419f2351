#include "diagnostics_bundle.h"

#include <cerrno>
#include <cstring>

#include "base/calendar_time.h"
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
  if (!base::ToLocalTime(now, &local) ||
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
  return OpenAt(base::JoinPath(parent, DefaultBundleName(now)), true, error);
}

bool BundleDirectory::OpenAt(const std::string& path, bool mustBeNew, std::string* error) {
  path_ = path;
  if (!base::MakePrivateDirectory(path_) && (errno != EEXIST || mustBeNew)) {
    *error = SystemError("cannot create directory", path_);
    return false;
  }
  // A link put in the directory's place is refused, not followed.
  if (!directory_.Open(path_, true)) {
    *error = SystemError("cannot open directory", path_);
    return false;
  }
  return true;
}

bool BundleDirectory::WriteFile(const std::string& name, std::string_view content,
                                std::string* error) const {
  const std::string shown = base::JoinPath(path_, name);
  base::UniqueFd fd(directory_.CreateNewFile(name));
  if (fd.get() < 0) {
    *error = SystemError("cannot create", shown);
    return false;
  }
  const bool written = base::WriteAll(fd.get(), content);
  if (!fd.Close() || !written) {
    *error = SystemError("cannot write", shown);
    directory_.Remove(name);
    return false;
  }
  return true;
}

}  // namespace tolvane::app
