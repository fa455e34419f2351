#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "base/file_system.h"

namespace tolvane::app {

// The file names inside a diagnostics bundle.
inline constexpr char kBundleReport[] = "report.json";
inline constexpr char kBundleDevices[] = "devices.json";
inline constexpr char kBundleRecording[] = "recording.jsonl";
inline constexpr char kBundleEnvironment[] = "environment.txt";

// "tolvane-diagnostics-YYYYMMDD-HHMMSS" in local time.
std::string DefaultBundleName(std::time_t now);

// The directory a bundle is written into, held open so that every file lands in the directory
// that was checked, whatever happens to its path meanwhile.
class BundleDirectory {
 public:
  // `requested` is created (owner-only) when it does not exist, and used when it is a directory;
  // an empty `requested` creates a new DefaultBundleName(now) in the current directory, which
  // must not exist yet. False with a reason otherwise.
  bool Open(const std::string& requested, std::time_t now, std::string* error);
  // A new DefaultBundleName(now) inside the directory `parent`; one that exists is refused, so
  // no earlier bundle is ever written into.
  bool OpenNewIn(const std::string& parent, std::time_t now, std::string* error);

  const std::string& path() const { return path_; }
  const base::Directory& directory() const { return directory_; }

  // Writes `content` as the new file `name` (owner-only; an existing file or link is refused).
  bool WriteFile(const std::string& name, std::string_view content, std::string* error) const;

 private:
  bool OpenAt(const std::string& path, bool mustBeNew, std::string* error);

  std::string path_;
  base::Directory directory_;
};

}  // namespace tolvane::app
