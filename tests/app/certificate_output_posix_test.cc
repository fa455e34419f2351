// The owner-only modes and a planted symbolic link: POSIX file system behaviour.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "certificate_output.h"
#include "certificate_output_fixture.h"

namespace tolvane::app {
namespace {

TEST(CertificateOutputPosixTest, FilesAreOwnerOnlyWhateverTheUmask) {
  for (const bool pem : {false, true}) {
    SCOPED_TRACE(pem);
    testing::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    std::vector<std::string> written;
    std::string error;
    const mode_t umask = ::umask(0);
    const bool ok = WriteCertificateFiles({dir.path(), pem, false}, "fido2",
                                          testing::TwoCertificates(), &written, &error);
    ::umask(umask);
    ASSERT_TRUE(ok) << error;
    ASSERT_EQ(written.size(), 2u);
    for (const std::string& path : written) {
      struct stat status {};
      ASSERT_EQ(::lstat(path.c_str(), &status), 0) << path;
      EXPECT_EQ(status.st_mode & 07777, 0600u) << path;
    }
  }
}

// A link's target is never written through, with --force or without.
TEST(CertificateOutputPosixTest, ExistingLinkIsReplacedOnlyWithForce) {
  testing::ExpectReplacedOnlyWithForce(
      [](const std::string& target, const std::string& path) {
        return ::symlink(target.c_str(), path.c_str()) == 0;
      },
      "precious");
}

}  // namespace
}  // namespace tolvane::app
