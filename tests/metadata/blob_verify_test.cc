/*
 * Exercises the metadata BLOB path end to end, with every BLOB built by Payload and signed by
 * SignBlob under the shared test hierarchy, and every judgement made at kTestNow unless a test
 * gives another time. VerifyBlob is expected to return the parsed BLOB or nothing with a reason,
 * while InspectBlob always reads what it can and lists every fault in order. ParsePayload,
 * ParseEncodedPayload and ReadIcon are tested on hand-written payloads that need no signature, and
 * ParseIsoTime on its own.
 */
#include "metadata/blob_verify.h"

#include <gtest/gtest.h>

#include "metadata/base64url.h"
#include "metadata/blob_fixture.h"
#include "metadata/mds_blob.h"

namespace tolvane::metadata {
namespace {

using testing::kTestNow;
using testing::RootsOf;
using testing::TestRng;
using testing::TestSigner;

// Sixteen bytes, the AAGUID given to the FIDO2 entry, which Payload puts first, so lookups by it
// return index 0.
const std::vector<uint8_t> kAaguid = {0x7D, 0x1F, 0x3C, 0x52, 0xA8, 0x4E, 0x4B, 0x21,
                                      0x9C, 0x0D, 0x6E, 0x15, 0xF2, 0x93, 0xB8, 0x40};
// Twenty bytes, the key identifier given to the U2F entry, which Payload puts second, so lookups
// by it return index 1.
const std::vector<uint8_t> kKeyId = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                     11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

// The default next update, 2026-07-01, falls after kTestNow's date of 2026-06-01, so it is not
// passed; "2026-05-31" is one day before and so counts as passed.
std::string Payload(const std::string& nextUpdate = "2026-07-01") {
  EntryDescription fido2;
  fido2.aaguid = kAaguid;
  fido2.description = "Model A";
  fido2.authenticatorVersion = 5;
  EntryDescription u2f;
  u2f.keyIdentifier = kKeyId;
  u2f.description = "Model B";
  return MakePayload(42, nextUpdate, {fido2, u2f});
}

// Base64url text of the raw bytes of `text`, used to build JWS parts by hand.
std::string Encoded(const std::string& text) {
  return Base64UrlEncode({text.begin(), text.end()});
}

// A JWS whose header is `header` (JSON); the signature is no signature, as the header is refused
// before it is read.
std::string WithHeader(const std::string& header) {
  // The payload is "{}" and the signature four characters of zeros; each case using this must fail
  // on its header first.
  return Encoded(header) + "." + Encoded("{}") + ".AAAA";
}

// Switching between 'A' (0) and 'B' (1) changes one bit of a 6-bit group; the second-to-last
// character is used because only the last one of unpadded base64url can hold filler bits, so a
// decoded signature byte always changes. `jws` needs at least two characters.
std::string Tampered(std::string jws) {
  char& last = jws[jws.size() - 2];
  last = last == 'A' ? 'B' : 'A';
  return jws;
}

// One BLOB that VerifyBlob must refuse, with the roots it is judged against.
struct RefusedCase {
  const char* name;
  std::string blob;
  std::vector<std::vector<uint8_t>> roots;
  // Matched as a substring, so the wording around it may change.
  const char* why;  // a part of the reason
};

// A well-signed BLOB under its own root: both entries come back in payload order with their fields
// and default values.
TEST(VerifyBlob, AcceptsAGoodBlobAndReadsItsEntries) {
  const std::string jws = SignBlob(Payload(), TestSigner(), TestRng());
  std::string why;
  const auto blob = VerifyBlob(jws, RootsOf(TestSigner()), kTestNow, &why);
  ASSERT_TRUE(blob) << why;
  EXPECT_EQ(blob->no, 42u);
  EXPECT_EQ(blob->nextUpdate, "2026-07-01");
  EXPECT_FALSE(blob->nextUpdatePassed);
  ASSERT_EQ(blob->entries.size(), 2u);
  EXPECT_EQ(blob->entries[0].description, "Model A");
  EXPECT_EQ(blob->entries[0].authenticatorVersion, 5u);
  // Payload sets neither attestation types nor status reports, so these values are the ones
  // MakePayload fills in.
  EXPECT_EQ(blob->entries[0].attestationTypes, std::vector<std::string>{"basic_full"});
  ASSERT_EQ(blob->entries[0].statusReports.size(), 1u);
  EXPECT_EQ(blob->entries[0].statusReports[0].status, "FIDO_CERTIFIED_L1");

  // The lookups return indices into entries, not copies of the entries.
  EXPECT_EQ(FindByAaguid(*blob, kAaguid), 0u);
  EXPECT_EQ(FindByKeyIdentifier(*blob, kKeyId), 1u);
  std::vector<uint8_t> other = kAaguid;
  // Flipping the low bit of the last byte gives an AAGUID that is in no entry.
  other[15] ^= 1;
  EXPECT_FALSE(FindByAaguid(*blob, other));
  // Twenty zero bytes have the right length for a key identifier but match none.
  EXPECT_FALSE(FindByKeyIdentifier(*blob, std::vector<uint8_t>(20, 0)));
}

// A passed next update is a flag on the result, not a refusal: the BLOB is still returned.
TEST(VerifyBlob, WarnsOfAPassedNextUpdate) {
  const std::string jws = SignBlob(Payload("2026-05-31"), TestSigner(), TestRng());
  std::string why;
  const auto blob = VerifyBlob(jws, RootsOf(TestSigner()), kTestNow, &why);
  ASSERT_TRUE(blob) << why;
  EXPECT_TRUE(blob->nextUpdatePassed);
}

// The cases cover each stage a BLOB passes through: splitting into three parts, base64url of each
// part, header size, header JSON and depth, alg and x5c, chain to a root and validity, signature,
// and payload JSON.
TEST(VerifyBlob, RefusesWhatDoesNotVerify) {
  const std::string good = SignBlob(Payload(), TestSigner(), TestRng());
  const auto other = MakeBlobSigner(TestRng());
  ASSERT_TRUE(other);
  // A signer valid only from 2020 to 2021, long before kTestNow.
  const auto expired = MakeBlobSigner(TestRng(), {"20200101000000", "20210101000000"});
  ASSERT_TRUE(expired);
  // End of the header part; the header and the signature are reused around a swapped payload in
  // later cases.
  const size_t dot = good.find('.');
  // A well-formed x5c array, so the "alg none" case can be refused only for its alg.
  const std::string x5c = "[\"" + std::string("MIIB") + "\"]";
  // "payload changed after signing" keeps the header and signature but swaps in another payload,
  // so only the signature check can catch it. The deep header and deep payload nest 100 and 200
  // brackets to reach the depth limit. The last case gives no roots at all.
  const std::vector<RefusedCase> cases = {
      {"wrong signature", Tampered(good), RootsOf(TestSigner()), "signature does not verify"},
      {"payload changed after signing",
       good.substr(0, dot + 1) + Encoded(Payload("2099-01-01")) + good.substr(good.rfind('.')),
       RootsOf(TestSigner()), "signature does not verify"},
      {"chain to another root", good, RootsOf(*other), "does not chain"},
      {"expired signer", SignBlob(Payload(), *expired, TestRng()), RootsOf(*expired), "expired"},
      {"two parts", good.substr(0, good.rfind('.')), RootsOf(TestSigner()), "three parts"},
      {"four parts", good + ".AAAA", RootsOf(TestSigner()), "three parts"},
      {"bad base64url", "e30!." + good.substr(dot + 1), RootsOf(TestSigner()), "base64url"},
      {"payload not base64url", good.substr(0, dot + 1) + "!!!!" + good.substr(good.rfind('.')),
       RootsOf(TestSigner()), "not base64url"},
      {"huge header", std::string(kMaxHeaderSize + 4, 'A') + ".e30.AAAA", RootsOf(TestSigner()),
       "header is larger"},
      {"header no JSON", WithHeader("not json"), RootsOf(TestSigner()), "no JSON object"},
      {"alg none", WithHeader("{\"alg\":\"none\",\"x5c\":" + x5c + "}"), RootsOf(TestSigner()),
       "neither RS256 nor ES256"},
      {"no x5c", WithHeader("{\"alg\":\"ES256\"}"), RootsOf(TestSigner()), "no x5c"},
      {"x5c not Base64", WithHeader("{\"alg\":\"ES256\",\"x5c\":[\"*\"]}"), RootsOf(TestSigner()),
       "not Base64"},
      {"deep header", WithHeader(std::string(100, '[') + std::string(100, ']')),
       RootsOf(TestSigner()), "nested too deeply"},
      {"payload no JSON", SignBlob("{\"no\":", TestSigner(), TestRng()), RootsOf(TestSigner()),
       "payload is no JSON"},
      {"payload without entries", SignBlob("{\"no\":1}", TestSigner(), TestRng()),
       RootsOf(TestSigner()), "no 'entries'"},
      {"payload nested deeply",
       SignBlob("{\"no\":1,\"entries\":" + std::string(200, '[') + std::string(200, ']') + "}",
                TestSigner(), TestRng()),
       RootsOf(TestSigner()), "nested too deeply"},
      {"no roots", good, {}, "no root"},
  };
  // Each case must both fail and give a reason holding its expected text; a reason from an earlier
  // stage than the one aimed at would fail the substring check.
  for (const RefusedCase& c : cases) {
    std::string why;
    EXPECT_FALSE(VerifyBlob(c.blob, c.roots, kTestNow, &why)) << c.name;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
  }
}

// The loop runs from 0 to kMaxEntries inclusive, so it writes one entry more than the limit; with
// a limit of 3 it would write four "{}" entries. The payload is passed as raw bytes, without a
// signature.
TEST(ParsePayload, BoundsTheEntryCount) {
  std::string payload = "{\"no\":1,\"entries\":[";
  for (size_t i = 0; i <= kMaxEntries; ++i) payload += i == 0 ? "{}" : ",{}";
  payload += "]}";
  std::string why;
  EXPECT_FALSE(
      ParsePayload({reinterpret_cast<const uint8_t*>(payload.data()), payload.size()}, &why));
  EXPECT_NE(why.find("more than"), std::string::npos) << why;
}

// Each member of the wrong type is dropped on its own, while the entry and the payload are still
// accepted: an AAGUID that is not hex, key identifiers that are a number and non-hex text, a
// negative version, and root certificates that are not Base64 or not strings.
TEST(ParsePayload, SkipsMembersOfTheWrongTypeAndPicksTheLatestStatus) {
  const std::string payload =
      R"({"no":3,"entries":[{"aaguid":"not-hex","attestationCertificateKeyIdentifiers":[7,"zz"],)"
      R"("statusReports":[{"status":"FIDO_CERTIFIED_L2","effectiveDate":"2024-01-01"},)"
      R"({"status":"REVOKED","effectiveDate":"2025-02-03"},{"status":"X","effectiveDate":"2023-01-01"}],)"
      R"("metadataStatement":{"description":"Bad\u001b[31m","authenticatorVersion":-1,)"
      R"("attestationRootCertificates":["***", 5]}}]})";
  std::string why;
  const auto blob =
      ParsePayload({reinterpret_cast<const uint8_t*>(payload.data()), payload.size()}, &why);
  ASSERT_TRUE(blob) << why;
  ASSERT_EQ(blob->entries.size(), 1u);
  const model::MetadataEntry& entry = blob->entries[0];
  EXPECT_FALSE(entry.aaguid);
  EXPECT_TRUE(entry.attestationCertificateKeyIdentifiers.empty());
  EXPECT_FALSE(entry.authenticatorVersion);
  EXPECT_TRUE(entry.attestationRootCertificates.empty());
  // The description carries an ESC byte for a terminal colour code; none may remain after parsing.
  EXPECT_EQ(entry.description.find('\x1b'), std::string::npos) << entry.description;
  // The latest report is chosen by effectiveDate, not by position: REVOKED of 2025-02-03 wins over
  // the later-listed "X" of 2023-01-01.
  ASSERT_NE(LatestStatusReport(entry), nullptr);
  EXPECT_EQ(LatestStatusReport(entry)->status, "REVOKED");
}

// Only a PNG data URL whose bytes start with the PNG signature, within the size limit, is read;
// JSON escapes in the URL are undone first.
TEST(ParsePayload, LeavesIconsInTheTextAndReadsOneWhenAsked) {
  // "iVBORw0KGgo=" is the eight-byte PNG signature; "/9j/4AAQ" starts a JPEG.
  struct IconCase {
    const char* name;
    std::string icon;
    bool kept;
  };
  const std::vector<IconCase> cases = {
      {"png", "data:image/png;base64,iVBORw0KGgo=", true},
      {"png, JSON escapes", "data:image\\/png;base64,iVBORw0KGgo\\u003d", true},
      {"jpeg", "data:image/jpeg;base64,/9j/4AAQ", false},
      {"png type, other bytes", "data:image/png;base64,/9j/4AAQ", false},
      {"not base64", "data:image/png;base64,***", false},
      {"too big", "data:image/png;base64,iVBORw0KGgo" + std::string(100000, 'A'), false},
      {"an address", "https://example.com/icon.png", false},
  };
  // The blanks around the colon after "icon" check that the member is still found with whitespace
  // in the JSON.
  for (const IconCase& c : cases) {
    // Another entry before it, so that the icon sits at an offset of no particular alignment.
    const std::string payload = R"({"no":1,"entries":[{"aaguid":"x"},{"metadataStatement":)"
                                R"({"description":"M","icon" :  ")" +
                                c.icon + R"(","authenticatorVersion":2}}]})";
    const std::string encoded = Encoded(payload);
    std::string why;
    auto blob = ParseEncodedPayload(encoded, &why);
    ASSERT_TRUE(blob) << c.name << ": " << why;
    ASSERT_EQ(blob->entries.size(), 2u) << c.name;
    const model::MetadataEntry& entry = blob->entries[1];
    // hasIcon is set for every case, including refused ones: it records that an icon member
    // exists, not that it can be read.
    EXPECT_TRUE(entry.hasIcon) << c.name;
    EXPECT_EQ(entry.authenticatorVersion, 2u) << c.name;
    // ReadIcon reads from blob->text at payloadStart for payloadSize characters, so two leading
    // blanks and a start of 2 check that it honours those offsets.
    blob->text = std::make_shared<const std::string>("  " + encoded);
    blob->payloadStart = 2;
    blob->payloadSize = encoded.size();
    EXPECT_EQ(ReadIcon(*blob, entry).size(), c.kept ? 8u : 0u) << c.name;
    // The first entry has no icon at all, so nothing is read for it.
    EXPECT_TRUE(ReadIcon(*blob, blob->entries[0]).empty()) << c.name;
  }
}

// What a BLOB claims is shown whatever is wrong with it, and every fault is told, each on its own.
TEST(InspectBlob, ReadsTheClaimsOfARefusedBlobAndTellsEveryReason) {
  // The signer's validity ends on 2022-05-12, the date the expiry reason must name.
  const auto expired = MakeBlobSigner(TestRng(), {"20200101000000", "20220512000000"});
  ASSERT_TRUE(expired);
  const auto other = MakeBlobSigner(TestRng());
  ASSERT_TRUE(other);
  const std::string good = SignBlob(Payload(), TestSigner(), TestRng());
  const std::string expiredBlob = SignBlob(Payload(), *expired, TestRng());
  struct FaultCase {
    const char* name;
    std::string blob;
    std::vector<std::vector<uint8_t>> roots;
    // False when the payload could not be parsed, so InspectBlob has no BLOB to show.
    bool claimsRead;                   // number and entries shown
    std::vector<std::string> reasons;  // a part of each reason, in order
    bool stale = false;
  };
  // A signature fault keeps the claims readable because the payload is intact. Cutting five
  // characters leaves a signature length base64url refuses. Cutting the payload to 40 characters,
  // which decode to 30 bytes, leaves valid base64url but incomplete JSON, so both the signature
  // and the payload are refused and no claims are read.
  const std::vector<FaultCase> cases = {
      {"expired signer",
       expiredBlob,
       RootsOf(*expired),
       true,
       {"its signing certificate expired 2022-05-12"}},
      {"bad signature",
       Tampered(good),
       RootsOf(TestSigner()),
       true,
       {"its signature does not verify"}},
      {"wrong root",
       good,
       RootsOf(*other),
       true,
       {"does not chain to the metadata root: The certificate is not correctly signed"}},
      {"expired and tampered",
       Tampered(expiredBlob),
       RootsOf(*expired),
       true,
       {"expired 2022-05-12", "its signature does not verify"}},
      {"stale nextUpdate",
       SignBlob(Payload("2026-05-31"), TestSigner(), TestRng()),
       RootsOf(TestSigner()),
       true,
       {},
       true},
      {"truncated in the signature",
       good.substr(0, good.size() - 5),
       RootsOf(TestSigner()),
       true,
       {"its signature is not base64url"}},
      {"truncated in the payload",
       good.substr(0, good.find('.') + 41) + ".AAAA",
       RootsOf(TestSigner()),
       false,
       {"its signature does not verify", "payload is no JSON"}},
  };
  for (const FaultCase& c : cases) {
    const BlobInspection inspection = InspectBlob(c.blob, c.roots, kTestNow);
    EXPECT_EQ(inspection.trusted(), c.reasons.empty()) << c.name;
    ASSERT_EQ(inspection.refusals.size(), c.reasons.size()) << c.name;
    for (size_t i = 0; i < c.reasons.size(); ++i) {
      EXPECT_NE(inspection.refusals[i].find(c.reasons[i]), std::string::npos)
          << c.name << ": " << inspection.refusals[i];
    }
    // In every case the header and its x5c are intact, so exactly one certificate is parsed into
    // the chain even when the claims are not.
    ASSERT_EQ(inspection.blob.has_value(), c.claimsRead) << c.name;
    ASSERT_EQ(inspection.chain.size(), 1u) << c.name;
    EXPECT_TRUE(inspection.chain[0].parsed) << c.name;
    // Without a parsed BLOB there are no claims to compare.
    if (!c.claimsRead) continue;
    EXPECT_EQ(inspection.blob->no, 42u) << c.name;
    EXPECT_EQ(inspection.blob->entries.size(), 2u) << c.name;
    EXPECT_EQ(inspection.blob->nextUpdatePassed, c.stale) << c.name;
  }
}

// An archived BLOB judged as of a date inside its signer's validity is trusted again.
TEST(InspectBlob, JudgesAsOfTheDateGiven) {
  const auto expired = MakeBlobSigner(TestRng(), {"20200101000000", "20220512000000"});
  ASSERT_TRUE(expired);
  // The next update of 2021-07-01 lies after the date judged below, so it is not passed there,
  // though it is passed at kTestNow.
  const std::string blob = SignBlob(Payload("2021-07-01"), *expired, TestRng());
  // At kTestNow the signer has expired, so the same BLOB is refused.
  EXPECT_FALSE(InspectBlob(blob, RootsOf(*expired), kTestNow).trusted());
  const auto at = ParseIsoTime("2021-06-01");
  ASSERT_TRUE(at);
  const BlobInspection inspection = InspectBlob(blob, RootsOf(*expired), *at);
  EXPECT_TRUE(inspection.trusted());
  EXPECT_FALSE(inspection.blob->nextUpdatePassed);
  // The time judged at is reported back as a date text.
  EXPECT_EQ(inspection.blob->verifiedAt, "2021-06-01");
}

// A date, or a date with a time in whole seconds and an optional trailing Z, is taken. It is
// refused for a non-leap 29 February, month 13, hour 24, unpadded fields, a time without seconds,
// words, or empty text; 2024 is a leap year, so its 29 February is valid.
TEST(ParseIsoTime, TakesADateOrAUtcTimeAndNothingElse) {
  struct TimeCase {
    const char* text;
    bool valid;
  };
  for (const TimeCase& c : std::vector<TimeCase>{{"2021-06-01", true},
                                                 {"2024-02-29T23:59:59Z", true},
                                                 {"2024-02-29T23:59:59", true},
                                                 {"2023-02-29", false},
                                                 {"2021-13-01", false},
                                                 {"2021-06-01T24:00:00Z", false},
                                                 {"2021-6-1", false},
                                                 {"2021-06-01T10:00Z", false},
                                                 {"yesterday", false},
                                                 {"", false}}) {
    EXPECT_EQ(ParseIsoTime(c.text).has_value(), c.valid) << c.text;
  }
}

}  // namespace
}  // namespace tolvane::metadata
