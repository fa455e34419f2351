#pragma once

// A new private directory under the system's temporary directory, removed with everything in it
// when the object goes. Paths are UTF-8, joined with the system's separator.

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "base/file_system.h"

namespace tolvane::test_support {

inline std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

inline std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

class TempDir {
 public:
  TempDir() {
    const std::string& parent = Parent();
    if (parent.empty()) return;
    std::random_device random;
    for (int attempt = 0; attempt < 16 && path_.empty(); ++attempt) {
      const std::string candidate =
          base::JoinPath(parent, "tolvane-test-" + std::to_string(random()));
      if (base::MakePrivateDirectory(candidate)) {
        path_ = candidate;
      } else if (errno != EEXIST) {
        return;
      }
    }
  }
  ~TempDir() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(PathOf(path_), ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Empty when no directory could be made.
  const std::string& path() const { return path_; }
  // `name` inside the directory.
  std::string Join(const std::string& name) const { return base::JoinPath(path_, name); }

  // Every entry's name, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(PathOf(path_), error), end; !error && it != end;
         it.increment(error)) {
      names.push_back(Utf8Of(it->path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  // The system's temporary directory as the first TempDir found it, so that a directory made
  // while another one stands in for the temporary directory is not made inside it.
  static const std::string& Parent() {
    static const std::string parent = [] {
      std::error_code error;
      const std::filesystem::path path = std::filesystem::temp_directory_path(error);
      return error ? std::string() : Utf8Of(path);
    }();
    return parent;
  }

  std::string path_;
};

}  // namespace tolvane::test_support
