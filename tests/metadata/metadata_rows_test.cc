// The metadata rows and lookups against the simulated key: the survey's, then each fetch's.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include "attestation/cert_export.h"
#include "crypto/key_identifier.h"
#include "crypto/x509_chain.h"
#include "crypto/x509_parse.h"
#include "metadata/attestation_verdict.h"
#include "metadata/blob_fixture.h"
#include "metadata/blob_verify.h"
#include "metadata/metadata_report.h"
#include "simkey/attestation_ca.h"
#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "support/fake_ports.h"
#include "support/private_tmpdir.h"
#include "transport/hid_device_list.h"
#include "ui/window_logic.h"

namespace tolvane::metadata {
namespace {

using testing::TestRng;
using testing::TestSigner;
using Rows = std::vector<model::ReportList::Row>;

// The rows of `list` from the first row whose item is `item` on.
Rows RowsFrom(const model::ReportList& list, const std::string& item) {
  // The snapshot is taken once and rows match on their first column only; with no match the result
  // is empty, which the tests read as the row being absent.
  const Rows rows = list.Snapshot();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i][0] == item) return Rows(rows.begin() + static_cast<std::ptrdiff_t>(i), rows.end());
  }
  return {};
}

class MetadataRows : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test starts with the demo profile's simulated key on the session; a test may swap it
    // before surveying.
    session.SetPort(std::make_shared<simkey::SimulatedKey>(simkey::DemoProfile()));
    // The demo AAGUID's attestation chain supplies both the entry's root and the certificate whose
    // public key gives the listed key identifier.
    chain = simkey::GetAttestationChain(simkey::kDemoAaguid);
    ASSERT_NE(chain, nullptr);
  }

  // A verified BLOB with the demo key's entry, its attestation root given by `root`, with
  // `status` as its latest status report; `listed` false changes the entry's AAGUID and key id.
  std::shared_ptr<const model::MetadataBlob> Blob(const std::vector<uint8_t>& root,
                                                  const std::string& status = "FIDO_CERTIFIED_L1",
                                                  bool listed = true) {
    EntryDescription entry;
    entry.aaguid.assign(simkey::kDemoAaguid.begin(), simkey::kDemoAaguid.end());
    entry.status = status;
    // The key identifier comes from the attestation certificate's public key, which is what the
    // U2F side is matched on, as the unlisted U2F verdict below shows.
    const auto fields = crypto::ParseCertificate(chain->certificateDer);
    const auto id = crypto::KeyIdentifier(fields->publicKey);
    entry.keyIdentifier.assign(id.begin(), id.end());
    if (!listed) {
      // Flipping every bit of the first byte makes both lookups miss: by AAGUID for FIDO2 and by
      // key identifier for U2F.
      entry.aaguid[0] ^= 0xFF;
      entry.keyIdentifier[0] ^= 0xFF;
    }
    entry.description = "Tolvane Demo Key";
    entry.authenticatorVersion = 0x050207;
    entry.attestationRootDer = root;
    std::string why;
    // Signed with the test signer and verified against that signer's root at the current time, so
    // the entry reaches the logic through VerifyBlob like any BLOB.
    auto blob = VerifyBlob(SignBlob(MakePayload(9, "2049-12-31", {entry}), TestSigner(), TestRng()),
                           {TestSigner().rootDer}, crypto::UtcNow(), &why);
    EXPECT_TRUE(blob) << why;
    return std::make_shared<const model::MetadataBlob>(std::move(*blob));
  }

  // Tests survey again after each SetMetadata, so the hardware list is built with the metadata
  // just set.
  void Survey() { ASSERT_EQ(logic.GetDeviceState("", ""), survey::SurveyOutcome::kSurveyed); }

  // Declared first, so it is constructed before and destroyed after the logic that writes into it.
  test_support::PrivateTmpdir certificateFiles;  // removed with what the fetches wrote
  transport::HidDeviceList session;
  test_support::ScriptedPrompts prompts;
  test_support::RecordingShell shell;
  test_support::FakeClock clock;
  // Declared after the session, prompts, shell and clock it is built from, so those are
  // constructed first.
  ui::WindowLogic logic{session, prompts, shell, clock};
  std::shared_ptr<const simkey::AttestationChain> chain;
};

TEST_F(MetadataRows, WithoutABlobNoRowIsAdded) {
  Survey();
  // Scripted answers for the prompts the FIDO2 fetch raises; the U2F fetches in later tests script
  // only an answer, no PIN.
  prompts.ScriptAnswer(true);
  prompts.ScriptPin("123456");
  logic.FetchFido2();
  for (const auto* list : {&logic.state().hardwareList, &logic.state().fido2List}) {
    EXPECT_TRUE(RowsFrom(*list, kMetadataRowItem).empty());
  }
  EXPECT_EQ(logic.state().report.checks.size(), 2u);  // the key's own claims: AAGUID and transports
}

TEST_F(MetadataRows, TheSurveyNamesTheListedKeyAndItsCertification) {
  logic.SetMetadata(Blob(chain->rootDer));
  Survey();
  EXPECT_EQ(RowsFrom(logic.state().hardwareList, kMetadataRowItem),
            (Rows{{"Metadata", "Tolvane Demo Key"},
                  {"Certification", "FIDO_CERTIFIED_L1 (2024-03-01)"}}));
  // Index 0 is the single entry Blob builds.
  EXPECT_EQ(logic.state().report.hardwareMetadataEntry, 0u);
}

TEST_F(MetadataRows, AKeyMissingFromTheBlobIsNotListed) {
  auto config = simkey::DemoProfile();
  // Only the key's AAGUID changes; the BLOB still lists the demo AAGUID, so the survey finds no
  // entry.
  config.aaguid[0] ^= 0xFF;
  session.SetPort(std::make_shared<simkey::SimulatedKey>(config));
  logic.SetMetadata(Blob(chain->rootDer));
  Survey();
  EXPECT_EQ(RowsFrom(logic.state().hardwareList, kMetadataRowItem),
            (Rows{{"Metadata", "not listed"}}));
}

struct ChainCase {
  const char* name;
  bool demoRoot;  // the entry's root is the key's attestation CA, or another one
  const char* expected;
};

TEST_F(MetadataRows, TheAttestationChainIsCheckedAgainstTheEntrysRoot) {
  const ChainCase cases[] = {
      {"the key's CA", true, "YES"},
      {"another root", false, "NO (The certificate is not correctly signed by the trusted CA)"},
  };
  // Both cases share one fixture; setting the metadata and surveying again replaces what the
  // previous case left.
  for (const ChainCase& c : cases) {
    logic.SetMetadata(Blob(c.demoRoot ? chain->rootDer : TestSigner().rootDer));
    Survey();
    prompts.ScriptAnswer(true);
    prompts.ScriptPin("123456");
    ASSERT_EQ(logic.FetchFido2().outcome, attestation::FetchOutcome::kRendered);
    // The FIDO2 and U2F lists get the same two rows, so both fetches reach the same entry and
    // check their chain against its root.
    EXPECT_EQ(RowsFrom(logic.state().fido2List, kMetadataRowItem),
              (Rows{{"Metadata", "Tolvane Demo Key"}, {"Chain to metadata root", c.expected}}))
        << c.name;
    EXPECT_EQ(logic.state().report.fido2.metadata->chainTrusted, c.demoRoot) << c.name;

    prompts.ScriptAnswer(true);
    ASSERT_EQ(logic.FetchU2f().outcome, attestation::FetchOutcome::kRendered);
    EXPECT_EQ(RowsFrom(logic.state().u2fList, kMetadataRowItem),
              (Rows{{"Metadata", "Tolvane Demo Key"}, {"Chain to metadata root", c.expected}}))
        << c.name;
  }
  // The demo key agrees with itself and with its entry.
  for (const auto& check : logic.state().report.checks) {
    // The checks left are those of the last case, whose chain fails, yet all must match: chain
    // trust shows in the rows and in chainTrusted, not among the cross-checks.
    EXPECT_EQ(check.result, model::CheckResult::kMatch) << check.name << ": " << check.detail;
  }
}

// With a time asked for (--mds-at) the attestation chain is judged then, as the BLOB was, and the
// row says when; without one it is judged now, whenever the BLOB was.
TEST_F(MetadataRows, TheChainIsJudgedAtTheTimeAskedFor) {
  struct AsOfCase {
    const char* name;
    const char* judgedAt;
    bool given;
    const char* rowStart;
    const char* rowEnd;
  };
  // The last case sets the same late time as the expired one but with judgedAtGiven false, so the
  // time is ignored and the chain, judged now, is trusted.
  const AsOfCase cases[] = {
      {"asked, inside the attestation's validity", "2030-01-01T00:00:00Z", true,
       "YES (judged as of 2030-01-01 00:00:00 UTC)", ""},
      {"asked, after the attestation expired", "2050-06-01T08:30:00Z", true,
       "NO (The certificate validity has expired", "; judged as of 2050-06-01 08:30:00 UTC)"},
      {"asked, before the attestation was issued", "2023-06-01T00:00:00Z", true,
       "NO (The certificate validity starts in the future",
       "; judged as of 2023-06-01 00:00:00 UTC)"},
      {"not asked: now", "2050-06-01T08:30:00Z", false, "YES", ""},
  };
  for (const AsOfCase& c : cases) {
    // A copy of the verified BLOB, so judgedAt and judgedAtGiven can be set without touching the
    // const one Blob returns.
    auto blob = std::make_shared<model::MetadataBlob>(*Blob(chain->rootDer));
    blob->judgedAt = c.judgedAt;
    blob->judgedAtGiven = c.given;
    logic.SetMetadata(blob);
    Survey();
    prompts.ScriptAnswer(true);
    prompts.ScriptPin("123456");
    ASSERT_EQ(logic.FetchFido2Certificates(0).outcome, attestation::FetchOutcome::kRendered);
    const Rows rows = RowsFrom(logic.state().fido2List, kChainRowItem);
    ASSERT_FALSE(rows.empty()) << c.name;
    const std::string& value = rows[0][1];
    // Only the start and end of the row are fixed, leaving the reason text between them free; an
    // empty rowEnd accepts any ending.
    EXPECT_TRUE(value.starts_with(c.rowStart) && value.ends_with(c.rowEnd))
        << c.name << ": " << value;
    // chainTrusted must agree with whether the row starts with YES.
    EXPECT_EQ(logic.state().report.fido2.metadata->chainTrusted,
              std::string(c.rowStart).starts_with("YES"))
        << c.name;
  }
}

// Metadata that was asked for and refused: the run goes on, each list says why no entry was
// used, and the checks carry the same for JSON.
TEST_F(MetadataRows, RefusedMetadataIsSaidAndTheFetchStillRenders) {
  const std::string why = "the metadata is refused: its signing certificate expired 2022-05-12";
  // A null BLOB together with a reason stands for metadata that was asked for and refused; each
  // list shows the reason after "not used: ".
  logic.SetMetadata(nullptr, why);
  Survey();
  EXPECT_EQ(RowsFrom(logic.state().hardwareList, kMetadataRowItem),
            (Rows{{"Metadata", "not used: " + why}}));
  prompts.ScriptAnswer(true);
  prompts.ScriptPin("123456");
  ASSERT_EQ(logic.FetchFido2().outcome, attestation::FetchOutcome::kRendered);
  // The fetch still stores its certificates although no metadata is used.
  EXPECT_FALSE(logic.state().report.fido2.certificates.empty());
  EXPECT_EQ(RowsFrom(logic.state().fido2List, kMetadataRowItem),
            (Rows{{"Metadata", "not used: " + why}}));
  const auto& checks = logic.state().report.checks;
  const auto notUsed = std::count_if(checks.begin(), checks.end(), [&](const auto& check) {
    // Both name and detail must match, so only the refused-metadata checks are counted.
    return check.name == "metadata" && check.detail == "not used: " + why;
  });
  EXPECT_EQ(notUsed, 2) << "one for the survey, one for the fetch";
}

struct VerdictCase {
  const char* name;
  std::function<std::shared_ptr<const model::MetadataBlob>()> blob;  // null: no metadata
  std::string notUsed;
  const char* fido2;  // the start of each list's verdict row
  const char* u2f;
};

// The row at the top of each certificate list after a fetch: genuine only when every link holds.
TEST_F(MetadataRows, TheVerdictRowSaysGenuineOnlyWhenEveryLinkHolds) {
  // The U2F genuine text lists no AAGUID among what agrees, and an unlisted key is named by AAGUID
  // for FIDO2 but by the certificate's key for U2F. The factories capture the fixture by reference
  // and run only when their case starts.
  const std::vector<VerdictCase> cases = {
      {"no metadata", nullptr, "", "not proven: no metadata", "not proven: no metadata"},
      {"refused metadata", nullptr, "the metadata is refused: its signature does not verify",
       "not proven: the metadata is refused: its signature does not verify",
       "not proven: the metadata is refused: its signature does not verify"},
      {"genuine", [&] { return Blob(chain->rootDer); }, "",
       "genuine (chains to the FIDO metadata root of Tolvane Demo Key; AAGUID, transports and "
       "certificate agree; status FIDO_CERTIFIED_L1)",
       "genuine (chains to the FIDO metadata root of Tolvane Demo Key; transports and certificate "
       "agree; status FIDO_CERTIFIED_L1)"},
      {"another root", [&] { return Blob(TestSigner().rootDer); }, "",
       "not proven: the certificate does not chain to the metadata's root for Tolvane Demo Key",
       "not proven: the certificate does not chain to the metadata's root for Tolvane Demo Key"},
      {"not listed", [&] { return Blob(chain->rootDer, "FIDO_CERTIFIED_L1", false); }, "",
       "not proven: the metadata has no entry for the AAGUID 7D1F3C52A84E4B219C0D6E15F293B840",
       "not proven: the metadata has no entry for the attestation certificate's key"},
      {"revoked", [&] { return Blob(chain->rootDer, "ATTESTATION_KEY_COMPROMISE"); }, "",
       "revoked/compromised: ATTESTATION_KEY_COMPROMISE since 2024-03-01",
       "revoked/compromised: ATTESTATION_KEY_COMPROMISE since 2024-03-01"},
  };
  for (const VerdictCase& c : cases) {
    // An empty function means no metadata; notUsed is the refusal reason, empty in every case but
    // the refused one.
    logic.SetMetadata(c.blob ? c.blob() : nullptr, c.notUsed);
    Survey();
    prompts.ScriptAnswer(true);
    prompts.ScriptPin("123456");
    ASSERT_EQ(logic.FetchFido2().outcome, attestation::FetchOutcome::kRendered);
    prompts.ScriptAnswer(true);
    ASSERT_EQ(logic.FetchU2f().outcome, attestation::FetchOutcome::kRendered);
    const model::WindowState& state = logic.state();
    // Pairs each list with its expected verdict prefix and the certificates the report holds for
    // that fetch.
    for (const auto& [list, expected, certificates] :
         {std::tuple{&state.fido2List, c.fido2, &state.report.fido2.certificates},
          std::tuple{&state.u2fList, c.u2f, &state.report.u2f.certificates}}) {
      // Under the tips row, where a double-click still starts a fetch.
      ASSERT_GE(list->RowCount(), 2) << c.name;
      EXPECT_EQ(list->GetCellText(0, 0), model::kTipsItem) << c.name;
      EXPECT_EQ(list->GetCellText(1, 0), kVerdictRowItem) << c.name;
      EXPECT_TRUE(list->GetCellText(1, 1).starts_with(expected))
          << c.name << ": " << list->GetCellText(1, 1);
      // The roles go with the rows: tips, verdict, and one export row per certificate.
      EXPECT_EQ(list->TagAt(0).role, model::RowRole::kTips) << c.name;
      EXPECT_EQ(list->TagAt(1).role, model::RowRole::kVerdict) << c.name;
      // Only rows tagged as certificate exports count, each labelled with the Base64 row item;
      // their number must equal the certificates the fetch stored.
      size_t exportRows = 0;
      for (int row = 0; row < list->RowCount(); ++row) {
        if (list->TagAt(row).role != model::RowRole::kCertificateBase64) continue;
        EXPECT_EQ(list->GetCellText(row, 0), attestation::kBase64RowItem) << c.name;
        ++exportRows;
      }
      EXPECT_EQ(exportRows, certificates->size()) << c.name;
    }
    // Genuine is keyed on the case's name, so renaming that case changes what every other
    // assertion expects.
    const bool genuine = std::string(c.name) == "genuine";
    // Both fetches set a verdict in every case, and its kind is genuine only in the genuine case.
    EXPECT_EQ(state.report.fido2.verdict->kind == model::VerdictKind::kGenuine, genuine) << c.name;
    EXPECT_EQ(state.report.u2f.verdict->kind == model::VerdictKind::kGenuine, genuine) << c.name;
  }
}

}  // namespace
}  // namespace tolvane::metadata
