// The owner-only modes and planted symbolic links: POSIX file system behaviour.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "diagnostics_bundle.h"
#include "diagnostics_bundle_fixture.h"

namespace tolvane::app {
namespace {

TEST_F(BundleDirectoryTest, WritesOwnerOnlyFiles) {
  BundleDirectory bundle;
  std::string error;
  // A permissive umask must not leak into the modes.
  const mode_t umask = ::umask(0);
  const bool written =
      bundle.Open(At("out"), 0, &error) && bundle.WriteFile(kBundleReport, "{}\n", &error);
  ::umask(umask);
  ASSERT_TRUE(written) << error;
  struct stat status {};
  ASSERT_EQ(stat(At("out/report.json").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(At("out").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0077, 0u);
}

TEST_F(BundleDirectoryTest, NeverWritesThroughALink) {
  const std::string target = At("target");
  ASSERT_EQ(symlink(target.c_str(), At("link").c_str()), 0);
  BundleDirectory throughLink;
  std::string error;
  // A link in the directory's place is refused, dangling or not.
  EXPECT_FALSE(throughLink.Open(At("link"), 0, &error));
  ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  EXPECT_FALSE(throughLink.Open(At("link"), 0, &error));

  BundleDirectory bundle;
  ASSERT_TRUE(bundle.Open(At("out"), 0, &error)) << error;
  ASSERT_EQ(symlink(At("victim").c_str(), At("out/devices.json").c_str()), 0);
  EXPECT_FALSE(bundle.WriteFile(kBundleDevices, "[]", &error));
  EXPECT_NE(access(At("victim").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace tolvane::app
