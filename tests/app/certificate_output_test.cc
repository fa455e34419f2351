/*
 * Checks the certificate writer, the name scheme and the cleanup of a fetch's temporary files.
 * WriteCertificateFiles gets an output directory, a PEM flag and a force flag, a list name and the
 * certificates, and reports the written paths or an error. The shared fixture supplies the sample
 * certificates and the overwrite check, used here with a plain file. RemoveTemporaryFiles is
 * tested on certificates whose filePath was filled by WriteTempCertFile.
 */
#include "certificate_output.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "attestation/base64.h"
#include "attestation/cert_files.h"
#include "certificate_output_fixture.h"

namespace tolvane::app {
namespace {

using testing::ReadText;
using testing::TempDir;
using testing::TwoCertificates;

TEST(CertificateOutputTest, WritesEachCertificateAsDerOrPem) {
  for (const bool pem : {false, true}) {
    SCOPED_TRACE(pem);
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const auto certificates = TwoCertificates();
    std::vector<std::string> written;
    std::string error;
    ASSERT_TRUE(
        WriteCertificateFiles({dir.path(), pem, false}, "fido2", certificates, &written, &error))
        << error;
    // Only the two certificate files are in the directory, so the writer leaves no temporary file
    // beside them in either format.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"fido2-1.cer", "fido2-2.cer"}));
    ASSERT_EQ(written,
              (std::vector<std::string>{dir.Join("fido2-1.cer"), dir.Join("fido2-2.cer")}));
    for (size_t i = 0; i < certificates.size(); ++i) {
      const std::string content = ReadText(written[i]);
      const std::vector<uint8_t>& der = certificates[i].der;
      if (pem) {
        EXPECT_TRUE(content.starts_with("-----BEGIN CERTIFICATE-----\n")) << content;
        EXPECT_TRUE(content.ends_with("\n-----END CERTIFICATE-----\n")) << content;
        // 28 is the BEGIN line with its newline and 26 the END line with its newline, so the
        // newline before END stays in the body and is erased with the other line breaks.
        std::string body = content.substr(28, content.size() - 28 - 26);
        std::erase(body, '\n');
        EXPECT_EQ(body, attestation::Base64Encode(der));
        // Every line is measured up to its newline, markers included: the 100-byte certificate
        // encodes to 136 Base64 characters, so it must wrap as 64, 64 and 8.
        for (size_t start = 0, end; (end = content.find('\n', start)) != std::string::npos;
             start = end + 1) {
          EXPECT_LE(end - start, 64u);
        }
      } else {
        // In DER form the file holds exactly the certificate bytes, nothing added.
        EXPECT_EQ(content, std::string(der.begin(), der.end()));
      }
    }
  }
}

TEST(CertificateOutputTest, NamesCountFromOnePerList) {
  EXPECT_EQ(CertificateFileName("fido2", 1), "fido2-1.cer");
  EXPECT_EQ(CertificateFileName("fido2", 2), "fido2-2.cer");
  EXPECT_EQ(CertificateFileName("u2f", 1), "u2f-1.cer");
}

TEST(CertificateOutputTest, ExistingFileIsReplacedOnlyWithForce) {
  testing::ExpectReplacedOnlyWithForce(
      [](const std::string&, const std::string& path) {
        std::ofstream file(test_support::PathOf(path));
        file << "old";
        return static_cast<bool>(file.flush());
      },
      "old");
}

TEST(CertificateOutputTest, MissingDirectoryIsAnError) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::vector<std::string> written;
  std::string error;
  // A directory that was never created inside a fresh temporary directory, so the write cannot
  // succeed.
  const std::string missing = dir.Join("none");
  EXPECT_FALSE(
      WriteCertificateFiles({missing, false, false}, "fido2", TwoCertificates(), &written, &error));
  // The error names the directory the user gave, and no path is reported as written.
  EXPECT_NE(error.find(missing), std::string::npos) << error;
  EXPECT_TRUE(written.empty());
}

// The fetch's temporary files are gone once the run is over, and nothing names them any more.
TEST(CertificateOutputTest, TemporaryFilesAreRemoved) {
  TempDir dir;  // the temporary directory for the fetch's files
  ASSERT_FALSE(dir.path().empty());
  auto certificates = TwoCertificates();
  for (auto& certificate : certificates) {
    // WriteTempCertFile fills filePath, and that is what RemoveTemporaryFiles works from.
    ASSERT_TRUE(attestation::WriteTempCertFile(certificate.der, certificate.filePath));
  }
  ASSERT_EQ(dir.Names().size(), 2u);
  RemoveTemporaryFiles(certificates);
  EXPECT_TRUE(dir.Names().empty());
  // Each path is cleared as well, so no certificate still names a deleted file.
  for (const auto& certificate : certificates) EXPECT_TRUE(certificate.filePath.empty());
}

}  // namespace
}  // namespace tolvane::app
