/*
 * Tests where the metadata BLOB is cached and how it is written and read back: CachePath choosing
 * a location from the environment, WriteOwnerOnly creating directories and replacing the file,
 * ReadFileBounded enforcing its size limit, and LoadRoots reading root certificates. The fixture
 * gives every test a fresh TempDir and fails setup when none could be made.
 */
#include "metadata/mds_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tolvane::metadata {
namespace {

using test_support::ScopedEnv;
using test_support::TempDir;

class MdsStore : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir.path().empty()); }

  TempDir dir;
};

TEST_F(MdsStore, TheCacheFollowsTheSystemsPlaceForIt) {
  struct Case {
    std::optional<std::string> first;   // XDG_CACHE_HOME, or LOCALAPPDATA on Windows
    std::optional<std::string> second;  // HOME; unused on Windows
    std::string expected;
  };
#ifdef _WIN32
  const char* const firstName = "LOCALAPPDATA";
  // On Windows only a drive path in LOCALAPPDATA is taken; a relative value, or none, yields an
  // empty path.
  const Case cases[] = {
      {"C:\\Users\\u\\AppData\\Local", std::nullopt,
       "C:\\Users\\u\\AppData\\Local\\tolvane\\mds.jwt"},
      {"relative", std::nullopt, ""},  // not a drive path: not trusted
      {std::nullopt, std::nullopt, ""},
  };
#else
  const char* const firstName = "XDG_CACHE_HOME";
  // A relative XDG_CACHE_HOME falls back to HOME/.cache just as an unset one does, and a relative
  // HOME leaves no path at all.
  const Case cases[] = {
      {"/x/cache", "/home/u", "/x/cache/tolvane/mds.jwt"},
      {"relative", "/home/u",
       "/home/u/.cache/tolvane/mds.jwt"},  // not absolute: ignored, as XDG says
      {std::nullopt, "/home/u", "/home/u/.cache/tolvane/mds.jwt"},
      {std::nullopt, "relative", ""},
  };
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first.value_or("(unset)") + " " + c.second.value_or("(unset)"));
    // A nullopt value stands for the variable being unset, as the trace label shows.
    const ScopedEnv first(firstName, c.first);
    const ScopedEnv home("HOME", c.second);
    ASSERT_TRUE(first.ok() && home.ok());
    EXPECT_EQ(CachePath(), c.expected);
  }
}

TEST_F(MdsStore, WritingMakesTheDirectoriesAndReplacesTheOldFile) {
  const std::string path = base::JoinPath(base::JoinPath(dir.Join("new"), "tolvane"), "mds.jwt");
  std::string why;
  std::string text;
  // The longer text is written first, so any of its bytes left behind by the shorter second write
  // would show in the read.
  for (const std::string data : {"first, and longer", "second"}) {
    ASSERT_TRUE(WriteOwnerOnly(path, data, &why)) << why;
    ASSERT_TRUE(ReadFileBounded(path, 100, true, &text, &why)) << why;
    EXPECT_EQ(text, data);
  }
  // No temporary file is left beside it.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(
           test_support::PathOf(base::JoinPath(dir.Join("new"), "tolvane")))) {
    names.push_back(test_support::Utf8Of(entry.path().filename()));
  }
  EXPECT_EQ(names, std::vector<std::string>{"mds.jwt"});
}

TEST_F(MdsStore, ReadingStopsAtTheBound) {
  const std::string path = dir.Join("big");
  std::ofstream(test_support::PathOf(path)) << std::string(1000, 'x');
  std::string text;
  std::string why;
  // The bound is inclusive: a 1000-byte file fails at 999 and reads whole at 1000.
  EXPECT_FALSE(ReadFileBounded(path, 999, false, &text, &why));
  EXPECT_NE(why.find("larger than"), std::string::npos) << why;
  EXPECT_TRUE(ReadFileBounded(path, 1000, false, &text, &why)) << why;
  EXPECT_EQ(text.size(), 1000u);
  EXPECT_FALSE(ReadFileBounded(dir.path(), 1000, false, &text, &why));  // a directory
  EXPECT_FALSE(ReadFileBounded(dir.Join("missing"), 1000, false, &text, &why));
}

TEST_F(MdsStore, RootsComeFromPemOrDer) {
  std::vector<std::vector<uint8_t>> roots;
  std::string why;
  std::error_code error;
  // The default root file is only checked where it exists, and then it must hold exactly one
  // certificate.
  if (std::filesystem::is_regular_file(kDefaultRootPath, error)) {
    ASSERT_TRUE(LoadRoots(kDefaultRootPath, &roots, &why)) << why;
    EXPECT_EQ(roots.size(), 1u);
  }
  const std::string junk = dir.Join("junk.pem");
  // Well-formed PEM armour around a body that is no certificate, so loading fails and the reason
  // says so.
  std::ofstream(test_support::PathOf(junk))
      << "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
  EXPECT_FALSE(LoadRoots(junk, &roots, &why));
  EXPECT_NE(why.find("no certificate"), std::string::npos) << why;
}

}  // namespace
}  // namespace tolvane::metadata
