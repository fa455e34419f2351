/*
 * Creates and fills the folder of a diagnostics bundle through directory handles that
 * BundleDirectory keeps open. Open or OpenNewIn picks or makes the folder, WriteFile adds each
 * file as a new entry and records its name, and Discard undoes both when the bundle cannot be
 * finished. createdName_ is set only when this object made the folder, so Discard never removes a
 * folder that already existed. Errors come back as text built from errno right after the call that
 * failed.
 */
#include "diagnostics_bundle.h"

#include <cerrno>
#include <cstring>

#include "base/calendar_time.h"
#include "base/unique_fd.h"

namespace tolvane::app {

namespace {

std::string SystemError(const std::string& what, const std::string& path) {
  // Reads errno at once, so the caller must build this message before any other call can change
  // it.
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

std::string DefaultBundleName(std::time_t now) {
  std::tm local{};
  char text[32] = {};
  // If the time cannot be turned into local time, or the text does not fit, the name loses its
  // time stamp instead of failing.
  if (!base::ToLocalTime(now, &local) ||
      std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local) == 0) {
    return "tolvane-diagnostics";
  }
  return std::string("tolvane-diagnostics-") + text;
}

bool BundleDirectory::Open(const std::string& requested, std::time_t now, std::string* error) {
  if (requested.empty()) return OpenNew("", now, error);
  path_ = requested;
  if (parent_.MakePrivateDirectory(requested)) {
    createdName_ = requested;
    // Just made, so a link in its place now is someone else's doing.
    if (!directory_.Open(requested, true)) {
      *error = SystemError("cannot open directory", requested);
      return false;
    }
    return true;
  }
  // An existing path is not an error: OpenForOutput decides whether it may be used, and
  // createdName_ stays empty so that Discard leaves that folder in place.
  if (errno != EEXIST) {
    *error = SystemError("cannot create directory", requested);
    return false;
  }
  return directory_.OpenForOutput(requested, error);
}

bool BundleDirectory::OpenNewIn(const std::string& parent, std::time_t now, std::string* error) {
  if (parent.empty()) {
    *error = "no directory was given for the diagnostics";
    return false;
  }
  if (!parent_.OpenForOutput(parent, error)) return false;
  return OpenNew(parent, now, error);
}

bool BundleDirectory::OpenNew(const std::string& parentPath, std::time_t now, std::string* error) {
  // Bounded: a folder full of bundles of one second is no reason to try for ever.
  constexpr int kMaxSuffix = 100;
  const std::string base = DefaultBundleName(now);
  // Suffix 1 is the bare name, then NAME-2 up to NAME-100, so at most 100 names are tried.
  for (int suffix = 1; suffix <= kMaxSuffix; ++suffix) {
    const std::string name = suffix == 1 ? base : base + "-" + std::to_string(suffix);
    path_ = base::JoinPath(parentPath, name);
    if (!parent_.MakePrivateDirectory(name)) {
      // Only EEXIST moves on to the next suffix; any other mkdir failure ends the search at once.
      if (errno == EEXIST) continue;
      *error = SystemError("cannot create directory", path_);
      return false;
    }
    createdName_ = name;
    // The new folder is opened through parent_'s handle rather than by path, so the handle refers
    // to the folder just made.
    if (!directory_.OpenChild(parent_, name)) {
      *error = SystemError("cannot open directory", path_);
      return false;
    }
    return true;
  }
  *error = SystemError("cannot create directory", path_);
  return false;
}

bool BundleDirectory::WriteFile(const std::string& name, std::string_view content,
                                std::string* error) {
  const std::string shown = base::JoinPath(path_, name);
  base::UniqueFd fd(directory_.CreateNewFile(name));
  if (fd.get() < 0) {
    *error = SystemError("cannot create", shown);
    return false;
  }
  const bool written = base::WriteAll(fd.get(), content);
  // A failing Close counts as a write failure, since an error may first be reported on close; the
  // partial file is removed and its name is not added to written_.
  if (!written || !fd.Close()) {
    *error = SystemError("cannot write", shown);
    directory_.Remove(name);
    return false;
  }
  written_.push_back(name);
  return true;
}

void BundleDirectory::Discard() {
  for (const std::string& name : written_) directory_.Remove(name);
  written_.clear();
  // The folder is removed only when it is empty, so a file that is in it but was never noted keeps
  // it in place.
  if (!createdName_.empty()) parent_.RemoveEmptyDirectory(createdName_);
  createdName_.clear();
}

}  // namespace tolvane::app
