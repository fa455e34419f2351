#pragma once

// A private temporary directory that the certificate files go to while it lives, so that a
// test can count and read them; and the reading helpers those tests share.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "support/private_tmpdir.h"
#include "support/temp_dir.h"

namespace tolvane::attestation::testing {

using TempDir = test_support::PrivateTmpdir;
using ScopedTmpdir = test_support::ScopedTmpdir;

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(test_support::PathOf(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// True when something (a link included, dangling or not) has the name `path`.
inline bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(
      std::filesystem::symlink_status(test_support::PathOf(path), error));
}

}  // namespace tolvane::attestation::testing
