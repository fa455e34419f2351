#pragma once

// The certificate report tests' fixture: a certificate list rendered in UTC, certificates made
// by the test, and a private temporary directory for the certificate files.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "attestation/base64.h"
#include "attestation/cert_export.h"
#include "attestation/cert_files.h"
#include "attestation/certificate_report.h"
#include "attestation/temp_dir.h"
#include "attestation/test_certificates.h"
#include "base/text.h"
#include "model/report_list.h"
#include "report/report_rows.h"
#include "support/fake_ports.h"
#include "support/scoped_time_zone.h"

namespace tolvane::attestation {
namespace {

using test_support::ScriptedPrompts;
using testing::Bytes;
using testing::CertificateRecipe;
using testing::Extension;
using testing::TestKey;
using Rows = std::vector<model::ReportList::Row>;

constexpr std::array<uint8_t, 16> kAaguid = {0x7D, 0x1F, 0x3C, 0x52, 0xA8, 0x4E, 0x4B, 0x21,
                                             0x9C, 0x0D, 0x6E, 0x15, 0xF2, 0x93, 0xB8, 0x40};
constexpr char kAaguidText[] = "7D1F3C52A84E4B219C0D6E15F293B840";

class CertificateReportTest : public ::testing::Test {
 protected:
  Bytes Certificate(const CertificateRecipe& recipe) {
    return testing::MakeCertificate(recipe, subjectKey_, issuerKey_);
  }

  // Reads one certificate of a FIDO2 attestation into a fresh report (kept in `fetch_`), then
  // appends its rows to the list and shows its messages, as the window does.
  int Render(const Bytes& der, const Bytes& signature = {},
             const std::string& hardwareAaguid = kAaguidText) {
    fetch_ = model::FetchReport();
    const int result =
        ReadAttestationCertificate(fetch_, der, signedData_, signature, path_, hardwareAaguid);
    const std::string noReason;
    const report::RenderedRows rows = report::Fido2Rows(fetch_, {nullptr, noReason});
    for (const auto& row : rows.rows()) {
      list_.AppendRow(row[0], row[1]);
    }
    for (const model::ReportMessage& message : fetch_.messages) {
      if (message.severity == model::MessageSeverity::kError) {
        prompts_.ShowError(message.text);
      } else {
        prompts_.ShowWarning(message.text);
      }
    }
    return result;
  }

  // The value of the first row with `item`, or nothing.
  std::optional<std::string> ValueOf(const std::string& item) const {
    for (const auto& row : list_.Snapshot()) {
      if (row[0] == item) return row[1];
    }
    return std::nullopt;
  }

  test_support::ScopedTimeZone utc_{"UTC"};
  testing::TempDir dir_;
  TestKey issuerKey_;
  TestKey subjectKey_;
  model::ReportList list_{model::kFido2ListId, {{"Item", 3}, {"Value", 7}}};
  ScriptedPrompts prompts_;
  std::string path_;
  model::FetchReport fetch_;
  const Bytes signedData_ = Bytes(100, 0x42);
};

}  // namespace
}  // namespace tolvane::attestation
