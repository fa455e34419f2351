// A BLOB's signing chain judged against the CRLs given with it (--mds-crl): CRLs written by the
// crypto layer's own writer, signed by the test hierarchy's root or by a stranger's key.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attestation/base64.h"
#include "crypto/x509_crl.h"
#include "metadata/blob_fixture.h"
#include "metadata/blob_verify.h"

namespace tolvane::metadata {
namespace {

using testing::kTestNow;
using testing::RootsOf;
using testing::TestRng;

const std::string kPayload = R"({"no":5,"nextUpdate":"2026-07-01","entries":[{}]})";
const std::vector<uint8_t> kSignerSerial = {0x02};  // as MakeBlobSigner writes it

struct Hierarchies {
  BlobSigner withPoint;     // the signer names a CRL distribution point
  BlobSigner withoutPoint;  // the signer names none
  BlobSigner stranger;      // another root with the same name, another key
};

const Hierarchies& TestHierarchies() {
  static const Hierarchies h = [] {
    return Hierarchies{*MakeBlobSigner(TestRng(), {}, "http://crl.example.test/metadata-root.crl"),
                       *MakeBlobSigner(TestRng()), *MakeBlobSigner(TestRng())};
  }();
  return h;
}

// A CRL issued by the certificate `issuerDer`, signed with `key`.
std::vector<uint8_t> Crl(const std::vector<uint8_t>& issuerDer, const crypto::EcKeyPair& key,
                         const std::string& nextUpdate,
                         const std::vector<crypto::RevokedSerial>& revoked) {
  std::vector<uint8_t> der;
  EXPECT_EQ(
      crypto::WriteCrl(issuerDer, key, "20260101000000", nextUpdate, revoked, TestRng(), &der), 0);
  return der;
}

TEST(BlobRevocation, JudgesTheSigningChainAgainstTheCrlsGiven) {
  const Hierarchies& h = TestHierarchies();
  const BlobSigner& signer = h.withPoint;
  const auto revokedSigner = [&](const std::string& date) {
    return Crl(signer.rootDer, signer.rootKey, "20270101000000",
               {{{0x07}, "20250101000000"}, {kSignerSerial, date}});
  };
  struct CrlCase {
    const char* name;
    const BlobSigner* hierarchy;
    std::vector<std::vector<uint8_t>> crls;
    std::vector<std::string> reasons;  // a part of each, in order; empty: trusted
    const char* revokedOn = nullptr;   // YYYY-MM-DD, the signer's revocation as told
  };
  const std::vector<CrlCase> cases = {
      {"no CRL given", &signer, {}, {}},
      {"revoked signer",
       &signer,
       {revokedSigner("20250301101500")},
       {"its signing certificate was revoked on 2025-03-01"},
       "2025-03-01"},
      {"revoked after the time judged", &signer, {revokedSigner("20260901000000")}, {}},
      {"a CRL that lists others only",
       &signer,
       {Crl(signer.rootDer, signer.rootKey, "20270101000000", {{{0x03}, "20250101000000"}})},
       {}},
      {"an empty CRL", &signer, {Crl(signer.rootDer, signer.rootKey, "", {})}, {}},
      // Issued by the signer itself (another name than its issuer's): it covers what the signer
      // issued, not the signer.
      {"a CRL of another issuer, even listing the same serial",
       &signer,
       {Crl(signer.signerDer, signer.signerKey, "20270101000000",
            {{kSignerSerial, "20250101000000"}})},
       {}},
      {"a CRL signed by a stranger",
       &signer,
       {Crl(signer.rootDer, h.stranger.rootKey, "20270101000000",
            {{kSignerSerial, "20250101000000"}})},
       {"the CRL of C=US, O=Tolvane Demo, CN=Tolvane Demo Metadata Root does not verify under "
        "its issuer"}},
      {"a stale CRL",
       &signer,
       {Crl(signer.rootDer, signer.rootKey, "20260501000000", {})},
       {"is stale: its next update was 2026-05-01"}},
      {"stale and revoking",
       &signer,
       {Crl(signer.rootDer, signer.rootKey, "20260501000000", {{kSignerSerial, "20250301000000"}})},
       {"is stale: its next update was 2026-05-01", "was revoked on 2025-03-01"},
       "2025-03-01"},
      {"a signer without a distribution point is left alone",
       &h.withoutPoint,
       {Crl(h.withoutPoint.rootDer, h.withoutPoint.rootKey, "20260501000000",
            {{kSignerSerial, "20250101000000"}})},
       {}},
  };
  for (const CrlCase& c : cases) {
    const std::string blob = SignBlob(kPayload, *c.hierarchy, TestRng());
    const BlobInspection inspection = InspectBlob(blob, RootsOf(*c.hierarchy), kTestNow, c.crls);
    EXPECT_EQ(inspection.trusted(), c.reasons.empty()) << c.name;
    ASSERT_EQ(inspection.refusals.size(), c.reasons.size()) << c.name;
    for (size_t i = 0; i < c.reasons.size(); ++i) {
      EXPECT_NE(inspection.refusals[i].find(c.reasons[i]), std::string::npos)
          << c.name << ": " << inspection.refusals[i];
    }
    ASSERT_EQ(inspection.chain.size(), 1u) << c.name;
    const auto& revokedOn = inspection.chain[0].revokedOn;
    EXPECT_EQ(revokedOn ? DateText(*revokedOn) : "", c.revokedOn ? c.revokedOn : "") << c.name;
    // What the BLOB claims is read whatever the CRLs say.
    ASSERT_TRUE(inspection.blob) << c.name;
    EXPECT_EQ(inspection.blob->no, 5u) << c.name;
  }
}

// --mds-crl takes DER or PEM, a file of several, and refuses what holds none.
TEST(BlobRevocation, ReadsCrlsAsDerOrPem) {
  const BlobSigner& signer = TestHierarchies().withPoint;
  const std::vector<uint8_t> a = Crl(signer.rootDer, signer.rootKey, "", {});
  const std::vector<uint8_t> b =
      Crl(signer.rootDer, signer.rootKey, "20270101000000", {{{1}, "20250101000000"}});
  const auto pem = [](const std::vector<uint8_t>& der) {
    return "-----BEGIN X509 CRL-----\n" + attestation::Base64Encode(der) +
           "\n-----END X509 CRL-----\n";
  };
  const auto bytes = [](const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
  };
  struct ReadCase {
    const char* name;
    std::vector<uint8_t> file;
    std::vector<std::vector<uint8_t>> crls;
  };
  std::vector<uint8_t> cut = a;
  cut.resize(cut.size() - 3);
  const std::vector<ReadCase> cases = {
      {"DER", a, {a}},
      {"PEM", bytes(pem(a)), {a}},
      {"two in PEM", bytes(pem(a) + pem(b)), {a, b}},
      {"cut short", cut, {}},
      {"no CRL", bytes("hello"), {}},
      {"empty", {}, {}},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(crypto::ReadCrls(c.file), c.crls) << c.name;
}

}  // namespace
}  // namespace tolvane::metadata
