// The rows of the lists from a typed report, with the roles the window's actions switch on.

#include "report/report_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/tips.h"
#include "support/scoped_time_zone.h"

namespace tolvane::report {
namespace {

using model::RowRole;
using model::RowTag;
using Row = model::ReportList::Row;

const std::string kNoReason;
// A context with no metadata and no reason text; the tests expect no Metadata row from it.
const MetadataContext kNoMetadata{nullptr, kNoReason};

// A certificate as the fetch reads it; its fields are made here, not parsed.
model::AttestationCertificate Certificate(const std::string& subject, size_t presentedIndex,
                                          std::optional<bool> signatureValid) {
  model::AttestationCertificate certificate;
  // A five-byte DER SEQUENCE holding one INTEGER, the presented index, so each certificate's
  // Base64 row differs: index 1 gives 30 03 02 01 01, shown as "MAMCAQE=".
  certificate.der = {0x30, 0x03, 0x02, 0x01, static_cast<uint8_t>(presentedIndex)};
  certificate.fields.version = 3;
  certificate.fields.serial = {0x0A};
  certificate.fields.subject = subject;
  certificate.fields.issuer = "Root";
  // The dates are given as year, month, day, hour, minute and second. The rows print them through
  // the local time zone, hence the ScopedTimeZone in the tests.
  certificate.fields.notBefore = {2024, 1, 2, 3, 4, 5};
  certificate.fields.notAfter = {2034, 1, 2, 3, 4, 5};
  certificate.fields.publicKey = {0x04, 0x01};
  certificate.signatureValid = signatureValid;
  // Says which entry of fetch.presented this certificate came from.
  certificate.presentedIndex = presentedIndex;
  return certificate;
}

std::vector<std::string> Captions(const RenderedRows& rows) {
  std::vector<std::string> captions;
  for (const Row& row : rows.rows()) captions.push_back(row[0]);
  return captions;
}

TEST(ReportRowsTest, TipsRowsOfBothCertificationLists) {
  model::FetchReport fetch;
  fetch.offered = true;
  // The same Tips row heads both lists, but only the U2F list adds a blank separator after it. Tag
  // index -1 marks rows tied to no certificate.
  const Row tips = {"Tips",
                    "Double click and press button/verify fingerprint to fetch certifications!"};
  const RenderedRows fido2 = Fido2Rows(fetch, kNoMetadata);
  EXPECT_EQ(fido2.rows(), std::vector<Row>({tips}));
  EXPECT_EQ(fido2.tags(), std::vector<RowTag>({{RowRole::kTips, -1}}));
  const RenderedRows u2f = U2fRows(fetch, kNoMetadata);
  EXPECT_EQ(u2f.rows(), std::vector<Row>({tips, {" ", " "}}));
  EXPECT_EQ(u2f.tags(), std::vector<RowTag>({{RowRole::kTips, -1}, {RowRole::kSeparator, -1}}));

  // A list whose survey found no key offers nothing.
  EXPECT_TRUE(Fido2Rows(model::FetchReport(), kNoMetadata).rows().empty());
  EXPECT_TRUE(U2fRows(model::FetchReport(), kNoMetadata).rows().empty());
}

// Each presented certificate gets its separator; one that did not parse keeps only that, and the
// blocks after it carry their own certificate's index.
TEST(ReportRowsTest, Fido2BlocksFollowThePresentedCertificates) {
  test_support::ScopedTimeZone utc("UTC");
  model::FetchReport fetch;
  fetch.offered = true;
  // Three certificates were presented, but only the second and third parsed (presentedIndex 1 and
  // 2), so presented index 0 gets a bare separator.
  fetch.presented = {{0x01}, {0x02}, {0x03}};
  fetch.certificates = {Certificate("CN=Attestation", 1, true), Certificate("CN=CA", 2, {})};
  fetch.certificates[0].fields.transports = std::vector<uint8_t>{0x03, 0x02, 0x05, 0x20};
  fetch.verdict = model::AttestationVerdict{model::VerdictKind::kNotProven, "not proven: x"};
  const RenderedRows rows = Fido2Rows(fetch, kNoMetadata);

  // Certificate 0 has nine rows: seven fields, the transports extension and Verify Result.
  // Certificate 1 has seven, because its transports are unset and its signature was not judged.
  EXPECT_EQ(Captions(rows), (std::vector<std::string>{"Tips",
                                                      "Attestation",
                                                      " ",
                                                      " ",
                                                      "Version",
                                                      "Serial number",
                                                      "User",
                                                      "Issuer",
                                                      "Validity period",
                                                      "Public key",
                                                      "Base64 encode",
                                                      "Extentions(1.3.6.1.4.1.45724.2.1.1)",
                                                      "Verify Result",
                                                      " ",
                                                      "Version",
                                                      "Serial number",
                                                      "User",
                                                      "Issuer",
                                                      "Validity period",
                                                      "Public key",
                                                      "Base64 encode"}));
  const std::vector<RowTag>& tags = rows.tags();
  EXPECT_EQ(tags[1], (RowTag{RowRole::kVerdict, -1}));
  EXPECT_EQ(tags[2], (RowTag{RowRole::kSeparator, -1})) << "the certificate that did not parse";
  // The tag index counts within fetch.certificates, not fetch.presented, so the second presented
  // certificate is tagged 0.
  EXPECT_EQ(tags[3], (RowTag{RowRole::kSeparator, 0}));
  EXPECT_EQ(tags[4], (RowTag{RowRole::kCertificate, 0}));
  EXPECT_EQ(tags[10], (RowTag{RowRole::kCertificateBase64, 0}));
  EXPECT_EQ(tags[13], (RowTag{RowRole::kSeparator, 1}));
  EXPECT_EQ(tags[20], (RowTag{RowRole::kCertificateBase64, 1}));

  EXPECT_EQ(rows.rows()[1][1], "not proven: x");
  // Shown as "notBefore - notAfter" in UTC.
  EXPECT_EQ(rows.rows()[8][1], "2024-01-02 03:04:05 - 2034-01-02 03:04:05");
  EXPECT_EQ(rows.rows()[10][1], "MAMCAQE=");
  // The extension row shows its bytes followed by the transport names.
  EXPECT_EQ(rows.rows()[11][1], "03 02 05 20 ( USB )");
  // signatureValid true prints "YES".
  EXPECT_EQ(rows.rows()[12][1], "YES");
}

TEST(ReportRowsTest, U2fCertificateFollowsTheBlankRowAndTheVerdictTheTips) {
  test_support::ScopedTimeZone utc("UTC");
  model::FetchReport fetch;
  fetch.offered = true;
  fetch.presented = {{0x01}};
  fetch.certificates = {Certificate("CN=Key", 0, false)};
  fetch.verdict = model::AttestationVerdict{model::VerdictKind::kNotProven, "not proven: y"};
  const RenderedRows rows = U2fRows(fetch, kNoMetadata);
  // Eleven rows: Tips, Attestation, the tips' blank row serving as separator, seven field rows and
  // Verify Result. There is no extension row because transports are unset.
  ASSERT_EQ(rows.rows().size(), 11u);
  EXPECT_EQ(Captions(rows)[1], "Attestation");
  EXPECT_EQ(rows.tags()[2], (RowTag{RowRole::kSeparator, 0})) << "the tips' blank row";
  EXPECT_EQ(Captions(rows)[3], "Version");
  // signatureValid false prints "NO".
  EXPECT_EQ(rows.rows()[10], (Row{"Verify Result", "NO"}));
}

// After a judged attestation, metadata that was asked for but not used says why; before one,
// nothing is said.
TEST(ReportRowsTest, MetadataNotUsedIsSaidAfterTheCertificates) {
  const std::string why = "the metadata is refused: expired";
  const MetadataContext refused{nullptr, why};
  model::FetchReport fetch;
  fetch.offered = true;
  // Without a verdict only the Tips row appears, even though a reason is given.
  EXPECT_EQ(Fido2Rows(fetch, refused).rows().size(), 1u);
  fetch.verdict = model::AttestationVerdict{model::VerdictKind::kNotProven, "not proven: z"};
  const RenderedRows rows = Fido2Rows(fetch, refused);
  // Tips, Attestation, a separator and the Metadata row.
  ASSERT_EQ(rows.rows().size(), 4u);
  EXPECT_EQ(rows.rows()[2], (Row{" ", " "}));
  EXPECT_EQ(rows.tags()[2], (RowTag{RowRole::kSeparator, -1}));
  EXPECT_EQ(rows.rows()[3], (Row{"Metadata", "not used: " + why}));
}

TEST(ReportRowsTest, HardwareRowsFromTheSurvey) {
  model::KeyReport report;
  // A default KeyReport has no surveyedKey.
  EXPECT_TRUE(HardwareRows(report, kNoMetadata).rows().empty()) << "no key, no rows";

  report.surveyedKey = model::SurveyedKey{"sim:0", 0x1915, 0x521F, "Key", "0527"};
  report.makersKey = true;
  // identify has no version and gets no row, ndef's empty version shows "yes", and a blank-caption
  // row follows the fingerprint module.
  report.vendorApplets = {{"identify", std::nullopt},
                          {"fingerprintModule", "0315"},
                          {"winHello", "0102"},
                          {"ndef", ""}};
  ctap::AuthenticatorInfo info;
  info.versions = {"FIDO_2_0"};
  info.aaguid = std::vector<uint8_t>(16, 0xAB);
  report.authenticatorInfo = info;
  std::string aaguidDigits;
  // Sixteen bytes of 0xAB print as 32 digits, "abab...".
  for (int i = 0; i < 16; ++i) aaguidDigits += "ab";
  const RenderedRows rows = HardwareRows(report, kNoMetadata);
  EXPECT_EQ(rows.rows(), (std::vector<Row>{{"Device name", "Key"},
                                           {"VID", "1915"},
                                           {"PID", "521F"},
                                           {"Firmware Version", "0527"},
                                           {"Fingerprint Module Version", "0315"},
                                           {"    ", ""},
                                           {"Win Hello Version", "0102"},
                                           {"NDEF", "yes"},
                                           {"authenticatorGetInfo", "versions: FIDO_2_0  "},
                                           {" ", "aaguid: " + aaguidDigits}}));
  EXPECT_EQ(rows.tags().back(), (RowTag{RowRole::kLink, -1})) << "the AAGUID row opens its page";

  // Another maker's key: no applets, and a row that says why.
  report.makersKey = false;
  // With makersKey false the applet rows vanish, so getInfo follows Firmware Version at index 4
  // and a closing row explains why.
  const RenderedRows other = HardwareRows(report, kNoMetadata);
  EXPECT_EQ(Captions(other).back(), "Maker-specific rows");
  EXPECT_EQ(Captions(other)[4], "authenticatorGetInfo");
}

TEST(ReportRowsTest, KeyInfoRowsGiveEachFurtherLineItsOwnRow) {
  // Client PIN has no value and no decoded lines, so its value and decoded cells are empty.
  const std::vector<model::ConfigurationItem> items = {
      {0x91, 0x00, {}, "Client PIN", {}},
      {0x89, 0x02, {0x01, 0x00}, "Set EA default value", {"first", "second"}}};
  // Each value byte prints as two hex digits and a blank, hence "01 00 ". The second decoded line
  // gets its own row, with " " in the tag column and empty cells elsewhere.
  EXPECT_EQ(KeyInfoRows(items).rows(),
            (std::vector<Row>{{"91", "00", "", "Client PIN", ""},
                              {"89", "02", "01 00 ", "Set EA default value", "first"},
                              {" ", "", "", "", "second"}}));
}

}  // namespace
}  // namespace tolvane::report
