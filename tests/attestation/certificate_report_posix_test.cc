// The certificate files' POSIX side: owner-only modes, planted links, and the reasons a file
// could not be made (a file size limit among them).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "attestation/certificate_report_fixture.h"
#include "attestation/file_size_limit.h"

namespace tolvane::attestation {
namespace {

class CertificateFilesPosixTest : public CertificateReportTest {};

TEST_F(CertificateFilesPosixTest, TheRenderedFileHoldsExactlyTheCertificateForItsOwnerOnly) {
  const Bytes der = Certificate({});
  ASSERT_EQ(Render(der), 0);
  ASSERT_FALSE(path_.empty());
  EXPECT_EQ(path_.rfind(dir_.path() + "/f1d0", 0), 0u) << path_;
  EXPECT_EQ(path_.substr(path_.size() - 4), ".cer");
  EXPECT_EQ(testing::ReadFile(path_), der);
  struct stat info {};
  ASSERT_EQ(lstat(path_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(CertificateFilesPosixTest, DeletingAPlantedSymlinkLeavesItsTargetAlone) {
  ASSERT_EQ(Render(Certificate({})), 0);
  const std::string victim = dir_.path() + "/victim";
  {
    std::ofstream out(victim);
    out << "keep me";
  }
  ASSERT_EQ(unlink(path_.c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), path_.c_str()), 0);
  DeleteTempCertFile(path_);
  EXPECT_FALSE(testing::FileExists(path_));
  EXPECT_EQ(testing::ReadFile(victim), (Bytes{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
}

// A file is made in full or not at all: the reason comes back, nothing is left behind, and the
// member keeps naming the file it named before.
TEST_F(CertificateFilesPosixTest, WriteTempCertFileSaysWhyNoCompleteFileWasMade) {
  const std::string notADirectory = dir_.path() + "/plain";
  { std::ofstream(notADirectory) << "x"; }
  const Bytes der = Certificate({});
  ASSERT_GT(der.size(), 200u);
  const struct {
    const char* name;
    std::string tmpdir;
    rlim_t sizeLimit;  // RLIM_INFINITY: none
    const char* why;
  } kCases[] = {
      {"missing directory", dir_.path() + "/absent", RLIM_INFINITY, "No such file or directory"},
      {"not a directory", notADirectory, RLIM_INFINITY, "Not a directory"},
      {"name too long", "/" + std::string(5000, 'd'), RLIM_INFINITY, "File name too long"},
      {"room for 200 bytes", dir_.path(), 200, "File too large"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string member = "/earlier/f1d0abcdef.cer";
    std::string why;
    {
      testing::ScopedTmpdir tmpdir(c.tmpdir);
      testing::ScopedFileSizeLimit limit(c.sizeLimit);
      EXPECT_FALSE(WriteTempCertFile(der, member, &why));
    }
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(member, "/earlier/f1d0abcdef.cer");
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"plain"});
  }
}

}  // namespace
}  // namespace tolvane::attestation
