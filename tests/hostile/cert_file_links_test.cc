// Certificate files go into a directory anyone can write to. Someone who plants symbolic links
// there under the names a temporary-file scheme would pick must never get a certificate written
// through one: every file is created new, a regular file, for its owner only.

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "attestation/cert_files.h"
#include "attestation/temp_dir.h"

namespace tolvane::attestation {
namespace {

using testing::ReadFile;
using testing::TempDir;

std::string LinkTarget(const std::string& link) {
  std::vector<char> buffer(PATH_MAX);
  const ssize_t n = readlink(link.c_str(), buffer.data(), buffer.size());
  return n < 0 ? std::string() : std::string(buffer.data(), static_cast<size_t>(n));
}

TEST(CertFileLinksTest, WritingManyCertificatesNeverFollowsAPlantedLink) {
  // The targets live outside the temporary directory: one file with content to keep, and names
  // that do not exist yet and must not come to exist.
  TempDir outsideDir;
  const std::string outside = outsideDir.path();
  const std::string victim = outside + "/victim";
  const std::vector<uint8_t> kept = {'k', 'e', 'e', 'p'};
  {
    std::ofstream out(victim, std::ios::binary);
    out.write(reinterpret_cast<const char*>(kept.data()),
              static_cast<std::streamsize>(kept.size()));
  }
  struct stat victimBefore {};
  ASSERT_EQ(stat(victim.c_str(), &victimBefore), 0);

  TempDir dir;  // TMPDIR points here while it lives, after the one above
  // Links under every name of the form f1d0 + four hexadecimal digits + .cer, the names a
  // counter- or tick-based scheme picks; half point at the victim, half nowhere.
  std::set<std::string> planted;
  for (unsigned n = 0; n <= 0xFFFF; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "f1d0%04X.cer", n);
    const std::string target = n % 2 == 0 ? victim : outside + "/absent" + std::to_string(n % 64);
    ASSERT_EQ(symlink(target.c_str(), (dir.path() + "/" + name).c_str()), 0) << name;
    planted.insert(name);
  }

  const std::vector<uint8_t> der = {0x30, 0x82, 0x00, 0x03, 0x02, 0x01, 0x00};
  std::set<std::string> written;
  for (int i = 0; i < 200; ++i) {
    std::string path;
    WriteTempCertFile(der, path);
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(written.insert(path).second) << "a path handed out twice: " << path;
    ASSERT_EQ(path.rfind(dir.path() + "/f1d0", 0), 0u) << path;
    const std::string name = path.substr(dir.path().size() + 1);
    EXPECT_EQ(planted.count(name), 0u) << "written under a planted name: " << name;
    struct stat info {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << path;
    EXPECT_EQ(info.st_mode & 07777, 0600u) << path;
    EXPECT_EQ(info.st_nlink, 1u) << path;
    EXPECT_EQ(ReadFile(path), der);
  }

  // The links are still links to what they pointed at, and their targets are untouched.
  for (const std::string& name : planted) {
    const std::string link = dir.path() + "/" + name;
    struct stat info {};
    ASSERT_EQ(lstat(link.c_str(), &info), 0) << name;
    ASSERT_TRUE(S_ISLNK(info.st_mode)) << name;
  }
  EXPECT_EQ(LinkTarget(dir.path() + "/f1d00000.cer"), victim);
  EXPECT_EQ(ReadFile(victim), kept);
  struct stat victimAfter {};
  ASSERT_EQ(stat(victim.c_str(), &victimAfter), 0);
  EXPECT_EQ(victimAfter.st_mode, victimBefore.st_mode);
  EXPECT_EQ(victimAfter.st_size, victimBefore.st_size);
  for (int n = 0; n < 64; ++n) {
    EXPECT_FALSE(testing::FileExists(outside + "/absent" + std::to_string(n)));
  }
  EXPECT_EQ(dir.Names().size(), planted.size() + written.size());
}

}  // namespace
}  // namespace tolvane::attestation
