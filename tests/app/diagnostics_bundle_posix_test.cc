// The owner-only modes and planted symbolic links: POSIX file system behaviour.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "attestation/file_size_limit.h"
#include "base/file_system.h"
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

// One rule for an output folder: a link to a folder of the user's own is followed, anything else
// in a folder's place is refused with what is wrong with it; the files inside are created
// without following links.
TEST_F(BundleDirectoryTest, FollowsALinkToAFolderOfTheUsersOwnOnly) {
  const std::string target = At("target");
  ASSERT_EQ(symlink(target.c_str(), At("link").c_str()), 0);
  ASSERT_EQ(symlink(At("file").c_str(), At("to-file").c_str()), 0);
  { std::ofstream(At("file")) << "x"; }
  std::string error;
  const struct {
    std::string path;
    std::string says;
  } kRefused[] = {
      {At("link"), "a symbolic link to nothing"},
      {At("to-file"), "a symbolic link to something that is not a directory"},
      {At("file"), "Not a directory"},
  };
  for (const auto& c : kRefused) {
    BundleDirectory bundle;
    EXPECT_FALSE(bundle.Open(c.path, 0, &error)) << c.path;
    EXPECT_EQ(error, "cannot open directory " + c.path + ": " + c.says);
  }

  ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  BundleDirectory throughLink;
  ASSERT_TRUE(throughLink.Open(At("link"), 0, &error)) << error;
  ASSERT_TRUE(throughLink.WriteFile(kBundleReport, "{}", &error)) << error;
  EXPECT_EQ(Read(base::JoinPath(target, kBundleReport)), "{}");
  BundleDirectory inLink;
  ASSERT_TRUE(inLink.OpenNewIn(At("link"), 0, &error)) << error;

  // Someone else's folder behind the link is refused (root may hand it to another user).
  if (geteuid() == 0) {
    ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    BundleDirectory bundle;
    EXPECT_FALSE(bundle.Open(At("link"), 0, &error));
    EXPECT_EQ(error, "cannot open directory " + At("link") +
                         ": a symbolic link to a directory owned by another user");
    EXPECT_FALSE(bundle.OpenNewIn(At("link"), 0, &error));
  }

  BundleDirectory bundle;
  ASSERT_TRUE(bundle.Open(At("out"), 0, &error)) << error;
  ASSERT_EQ(symlink(At("victim").c_str(), At("out/devices.json").c_str()), 0);
  EXPECT_FALSE(bundle.WriteFile(kBundleDevices, "[]", &error));
  EXPECT_NE(access(At("victim").c_str(), F_OK), 0);
}

// A bundle that could not be finished is removed with what was in it, and the reason is the
// system's.
TEST_F(BundleDirectoryTest, DiscardRemovesAnUnfinishedBundle) {
  std::string error;
  {
    BundleDirectory bundle;
    ASSERT_TRUE(bundle.OpenNewIn(root_.path(), 0, &error)) << error;
    ASSERT_TRUE(bundle.WriteFile(kBundleReport, "{}", &error)) << error;
    attestation::testing::ScopedFileSizeLimit roomFor100Bytes(100);
    EXPECT_FALSE(bundle.WriteFile(kBundleDevices, std::string(4096, ' '), &error));
    EXPECT_EQ(error,
              "cannot write " + base::JoinPath(bundle.path(), kBundleDevices) + ": File too large");
    EXPECT_NE(access(base::JoinPath(bundle.path(), kBundleDevices).c_str(), F_OK), 0);
    bundle.Discard();
    EXPECT_NE(access(bundle.path().c_str(), F_OK), 0) << "the bundle folder stays";
  }
  // A folder that was there before stays, with what was in it; only the bundle's files go.
  ASSERT_EQ(mkdir(At("given").c_str(), 0700), 0);
  { std::ofstream(At("given/mine.txt")) << "mine"; }
  BundleDirectory bundle;
  ASSERT_TRUE(bundle.Open(At("given"), 0, &error)) << error;
  ASSERT_TRUE(bundle.WriteFile(kBundleReport, "{}", &error)) << error;
  bundle.Discard();
  EXPECT_EQ(Read(At("given/mine.txt")), "mine");
  EXPECT_NE(access(At("given/report.json").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace tolvane::app
