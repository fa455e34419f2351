#pragma once

// A private directory for the bundle tests to write bundles into, and a reader for what they
// wrote.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace tolvane::app {

class BundleDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(root_.path().empty()); }

  // `name` inside the test's directory.
  std::string At(const std::string& name) const { return root_.Join(name); }

  static std::string Read(const std::string& path) {
    std::ifstream in(test_support::PathOf(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  test_support::TempDir root_;
};

}  // namespace tolvane::app
