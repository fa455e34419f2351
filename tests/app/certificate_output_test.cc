#include "certificate_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "attestation/base64.h"
#include "attestation/cert_files.h"
#include "attestation/temp_dir.h"

namespace tolvane::app {
namespace {

using attestation::testing::TempDir;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Two small stand-ins: the writer copies bytes and never parses them. The second is long enough
// for its PEM text to need more than one line.
std::vector<model::AttestationCertificate> TwoCertificates() {
  std::vector<model::AttestationCertificate> certificates(2);
  certificates[0].der = {0x30, 0x03, 0x02, 0x01, 0x00};
  certificates[1].der.assign(100, 0xA5);
  return certificates;
}

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

TEST(CertificateOutputTest, WritesEachCertificateOwnerOnlyAsDerOrPem) {
  for (const bool pem : {false, true}) {
    SCOPED_TRACE(pem);
    TempDir dir;
    const auto certificates = TwoCertificates();
    std::vector<std::string> written;
    std::string error;
    // A permissive umask must not leak into the files' modes.
    const mode_t umask = ::umask(0);
    const bool ok =
        WriteCertificateFiles({dir.path(), pem, false}, "fido2", certificates, &written, &error);
    ::umask(umask);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"fido2-1.cer", "fido2-2.cer"}));
    ASSERT_EQ(written,
              (std::vector<std::string>{dir.path() + "/fido2-1.cer", dir.path() + "/fido2-2.cer"}));
    for (size_t i = 0; i < certificates.size(); ++i) {
      const std::string content = ReadFile(written[i]);
      const std::vector<uint8_t>& der = certificates[i].der;
      if (pem) {
        EXPECT_TRUE(content.starts_with("-----BEGIN CERTIFICATE-----\n")) << content;
        EXPECT_TRUE(content.ends_with("\n-----END CERTIFICATE-----\n")) << content;
        EXPECT_EQ(attestation::Base64Decode(content.substr(28, content.size() - 28 - 26)), der);
        for (size_t start = 0, end; (end = content.find('\n', start)) != std::string::npos;
             start = end + 1) {
          EXPECT_LE(end - start, 64u);
        }
      } else {
        EXPECT_EQ(content, std::string(der.begin(), der.end()));
      }
      EXPECT_EQ(ModeOf(written[i]), static_cast<mode_t>(0600));
    }
  }
}

TEST(CertificateOutputTest, NamesCountFromOnePerList) {
  EXPECT_EQ(CertificateFileName("fido2", 1), "fido2-1.cer");
  EXPECT_EQ(CertificateFileName("fido2", 2), "fido2-2.cer");
  EXPECT_EQ(CertificateFileName("u2f", 1), "u2f-1.cer");
}

// What stands at a certificate's name already: a file, or a link to a file elsewhere. Without
// --force both are refused and left alone; with it the entry is replaced and a link's target is
// never written through.
TEST(CertificateOutputTest, ExistingFileOrLinkIsReplacedOnlyWithForce) {
  for (const bool link : {false, true}) {
    for (const bool force : {false, true}) {
      SCOPED_TRACE(std::string(link ? "link" : "file") + (force ? " --force" : ""));
      TempDir dir;
      TempDir elsewhere;
      const std::string target = elsewhere.path() + "/precious";
      std::ofstream(target) << "precious";
      const std::string path = dir.path() + "/u2f-1.cer";
      if (link) {
        ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
      } else {
        std::ofstream(path) << "old";
      }
      std::vector<model::AttestationCertificate> certificates(1);
      certificates[0].der = {0x30, 0x00};
      std::vector<std::string> written;
      std::string error;
      const bool ok =
          WriteCertificateFiles({dir.path(), false, force}, "u2f", certificates, &written, &error);

      EXPECT_EQ(ok, force) << error;
      EXPECT_EQ(ReadFile(target), "precious");
      EXPECT_EQ(dir.Names(), std::vector<std::string>{"u2f-1.cer"});  // no leftover temporary
      if (force) {
        struct stat status {};
        ASSERT_EQ(::lstat(path.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(ReadFile(path), std::string("\x30\x00", 2));
        EXPECT_EQ(written, std::vector<std::string>{path});
      } else {
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_EQ(ReadFile(path), link ? "precious" : "old");
        EXPECT_TRUE(written.empty());
      }
    }
  }
}

TEST(CertificateOutputTest, MissingDirectoryIsAnError) {
  TempDir dir;
  std::vector<std::string> written;
  std::string error;
  EXPECT_FALSE(WriteCertificateFiles({dir.path() + "/none", false, false}, "fido2",
                                     TwoCertificates(), &written, &error));
  EXPECT_NE(error.find("/none"), std::string::npos) << error;
  EXPECT_TRUE(written.empty());
}

// The fetch's temporary files are gone once the run is over, and nothing names them any more.
TEST(CertificateOutputTest, TemporaryFilesAreRemoved) {
  TempDir dir;  // TMPDIR for the fetch's files
  auto certificates = TwoCertificates();
  for (auto& certificate : certificates) {
    ASSERT_TRUE(attestation::WriteTempCertFile(certificate.der, certificate.filePath));
  }
  ASSERT_EQ(dir.Names().size(), 2u);
  RemoveTemporaryFiles(certificates);
  EXPECT_TRUE(dir.Names().empty());
  for (const auto& certificate : certificates) EXPECT_TRUE(certificate.filePath.empty());
}

}  // namespace
}  // namespace tolvane::app
