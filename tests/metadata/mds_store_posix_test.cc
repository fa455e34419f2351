// The owner-only modes and a planted symbolic link: POSIX file system behaviour.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "metadata/mds_store.h"
#include "support/temp_dir.h"

namespace tolvane::metadata {
namespace {

TEST(MdsStorePosix, WritesForTheOwnerOnlyAndReplacesALinkRatherThanFollowingIt) {
  const test_support::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string target = dir.Join("elsewhere");
  std::ofstream(target) << "untouched";
  const std::string path = dir.path() + "/new/tolvane/mds.jwt";
  std::string why;
  // A permissive umask must not leak into the modes.
  const mode_t umask = ::umask(0);
  const bool written = WriteOwnerOnly(path, "first", &why);
  ::umask(umask);
  ASSERT_TRUE(written) << why;
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((dir.path() + "/new/tolvane").c_str(), &info), 0);
  // The directory created to hold the file must be owner-only too.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  std::string text;
  // Reading through the planted link fails, while the write below replaces the link with a regular
  // file and leaves the text of the link's target as it was.
  EXPECT_FALSE(ReadFileBounded(path, 100, true, &text, &why));
  ASSERT_TRUE(WriteOwnerOnly(path, "second", &why)) << why;
  ASSERT_TRUE(ReadFileBounded(path, 100, true, &text, &why)) << why;
  EXPECT_EQ(text, "second");
  ASSERT_TRUE(ReadFileBounded(target, 100, true, &text, &why)) << why;
  EXPECT_EQ(text, "untouched");
}

}  // namespace
}  // namespace tolvane::metadata
