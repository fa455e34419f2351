#include "ui/certificate_selection.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane::ui {
namespace {

// A FIDO2 list with two certificate blocks, each headed by its separator row, then the metadata
// rows after a separator of their own:
//   0 Tips, 1 " ", 2 Version, 3 Base64 encode (first), 4 Verify Result,
//   5 " ", 6 Version, 7 Base64 encode (second), 8 Extentions, 9 " ", 10 Metadata
class CertificateSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using model::RowRole;
    const model::RowTag first{RowRole::kCertificate, 0};
    const model::RowTag second{RowRole::kCertificate, 1};
    list_.Assign({{"Tips"},
                  {" "},
                  {"Version"},
                  {"Base64 encode"},
                  {"Verify Result"},
                  {" "},
                  {"Version"},
                  {"Base64 encode"},
                  {"Extentions"},
                  {" "},
                  {"Metadata"}},
                 {{RowRole::kTips, -1},
                  {RowRole::kSeparator, 0},
                  first,
                  {RowRole::kCertificateBase64, 0},
                  first,
                  {RowRole::kSeparator, 1},
                  second,
                  {RowRole::kCertificateBase64, 1},
                  second,
                  {RowRole::kSeparator, -1},
                  {}});
    certificates_.resize(2);
    certificates_[0].der = {0x01};
    certificates_[1].der = {0x02};
  }

  model::ReportList list_{model::kFido2ListId, {{"Item", 3}, {"Value", 7}}};
  std::vector<model::AttestationCertificate> certificates_;
};

TEST_F(CertificateSelectionTest, EachRowBelongsToTheBlockItSitsIn) {
  struct Case {
    int row;
    uint8_t der;
  };
  const Case cases[] = {{-1, 0x01}, {0, 0x01}, {1, 0x01}, {2, 0x01},  {4, 0x01},
                        {5, 0x02},  {7, 0x02}, {8, 0x02}, {10, 0x02}, {99, 0x02}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const model::AttestationCertificate* found = CertificateAtRow(list_, certificates_, c.row);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->der, std::vector<uint8_t>{c.der});
  }
}

TEST_F(CertificateSelectionTest, NoCertificatesSelectNothing) {
  EXPECT_EQ(CertificateAtRow(list_, {}, 3), nullptr);
}

// A row naming a certificate the report does not hold (a stale list) does not move the choice.
TEST_F(CertificateSelectionTest, RowsOfACertificateNotHeldAreIgnored) {
  certificates_.resize(1);
  EXPECT_EQ(CertificateAtRow(list_, certificates_, 8)->der, std::vector<uint8_t>{0x01});
}

}  // namespace
}  // namespace tolvane::ui
