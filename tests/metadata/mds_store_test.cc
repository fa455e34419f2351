#include "metadata/mds_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace tolvane::metadata {
namespace {

class MdsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/mds-store-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  std::string dir;
};

TEST_F(MdsStore, TheCacheFollowsXdgThenHome) {
  const char* savedXdg = std::getenv("XDG_CACHE_HOME");
  const std::string xdg = savedXdg ? savedXdg : "";
  const char* savedHome = std::getenv("HOME");
  const std::string home = savedHome ? savedHome : "";
  setenv("XDG_CACHE_HOME", "/x/cache", 1);
  EXPECT_EQ(CachePath(), "/x/cache/tolvane/mds.jwt");
  setenv("XDG_CACHE_HOME", "relative", 1);  // not absolute: ignored, as XDG says
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(CachePath(), "/home/u/.cache/tolvane/mds.jwt");
  if (savedXdg) {
    setenv("XDG_CACHE_HOME", xdg.c_str(), 1);
  } else {
    unsetenv("XDG_CACHE_HOME");
  }
  if (savedHome) setenv("HOME", home.c_str(), 1);
}

TEST_F(MdsStore, WritesForTheOwnerOnlyAndReplacesALinkRatherThanFollowingIt) {
  const std::string target = dir + "/elsewhere";
  std::ofstream(target) << "untouched";
  const std::string path = dir + "/new/tolvane/mds.jwt";
  std::string why;
  ASSERT_TRUE(WriteOwnerOnly(path, "first", &why)) << why;
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((dir + "/new/tolvane").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  std::string text;
  EXPECT_FALSE(ReadFileBounded(path, 100, true, &text, &why));
  ASSERT_TRUE(WriteOwnerOnly(path, "second", &why)) << why;
  ASSERT_TRUE(ReadFileBounded(path, 100, true, &text, &why)) << why;
  EXPECT_EQ(text, "second");
  ASSERT_TRUE(ReadFileBounded(target, 100, true, &text, &why)) << why;
  EXPECT_EQ(text, "untouched");
}

TEST_F(MdsStore, ReadingStopsAtTheBound) {
  const std::string path = dir + "/big";
  std::ofstream(path) << std::string(1000, 'x');
  std::string text;
  std::string why;
  EXPECT_FALSE(ReadFileBounded(path, 999, false, &text, &why));
  EXPECT_NE(why.find("larger than"), std::string::npos) << why;
  EXPECT_TRUE(ReadFileBounded(path, 1000, false, &text, &why)) << why;
  EXPECT_FALSE(ReadFileBounded(dir, 1000, false, &text, &why));  // a directory
}

TEST_F(MdsStore, RootsComeFromPemOrDer) {
  std::vector<std::vector<uint8_t>> roots;
  std::string why;
  if (access(kDefaultRootPath, R_OK) == 0) {
    ASSERT_TRUE(LoadRoots(kDefaultRootPath, &roots, &why)) << why;
    EXPECT_EQ(roots.size(), 1u);
  }
  const std::string junk = dir + "/junk.pem";
  std::ofstream(junk) << "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
  EXPECT_FALSE(LoadRoots(junk, &roots, &why));
  EXPECT_NE(why.find("no certificate"), std::string::npos) << why;
}

}  // namespace
}  // namespace tolvane::metadata
