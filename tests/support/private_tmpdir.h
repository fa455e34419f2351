#pragma once

// A private temporary directory that the program's own temporary files go to while it lives:
// TMPDIR points at it on POSIX, TMP (what GetTempPathW reads first) on Windows.

#include <optional>
#include <string>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tolvane::test_support {

#ifdef _WIN32
inline constexpr char kTempDirVariable[] = "TMP";
#else
inline constexpr char kTempDirVariable[] = "TMPDIR";
#endif

// Points the temporary directory variable at `path` while it lives.
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const std::string& path) : env_(kTempDirVariable, path) {}

 private:
  ScopedEnv env_;
};

class PrivateTmpdir : public TempDir {
 public:
  PrivateTmpdir() : env_(kTempDirVariable, path()) {}

 private:
  ScopedEnv env_;
};

}  // namespace tolvane::test_support
