#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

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
  // An empty `requested` makes a new bundle folder in the current directory (see OpenNewIn).
  // Otherwise `requested` is created (owner-only) when it does not exist, and used when it is a
  // folder or a link to one of the user's own (base::Directory::OpenForOutput). False with a
  // reason otherwise.
  bool Open(const std::string& requested, std::time_t now, std::string* error);
  // A new folder DefaultBundleName(now) inside the folder `parent`, or, when that name is taken
  // (a bundle of the same second), the first free one of NAME-2, NAME-3, ...; each is made with
  // an exclusive mkdir, so no earlier bundle is ever written into.
  bool OpenNewIn(const std::string& parent, std::time_t now, std::string* error);

  const std::string& path() const { return path_; }
  const base::Directory& directory() const { return directory_; }

  // Writes `content` as the new file `name` (owner-only; an existing file or link is refused).
  bool WriteFile(const std::string& name, std::string_view content, std::string* error);
  // `name` was created in the bundle by someone else (the recording).
  void NoteWritten(const std::string& name) { written_.push_back(name); }
  // Removes what was written into the bundle, and the bundle's folder when it was made here and
  // is then empty: an unfinished bundle is not left behind.
  void Discard();

 private:
  bool OpenNew(const std::string& parentPath, std::time_t now, std::string* error);

  std::string path_;
  base::Directory parent_;   // where a folder made here was made
  std::string createdName_;  // that folder's name in parent_, empty when none was made
  base::Directory directory_;
  std::vector<std::string> written_;
};

}  // namespace tolvane::app
