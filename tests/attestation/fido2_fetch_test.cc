// The FIDO2 certificate fetch against the simulated key: its own packed attestation, PIN
// protocol one, and answers put together by the test where a real key would misbehave.

#include "attestation/fido2_fetch.h"

#include <gtest/gtest.h>
#include <mbedtls/md.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "attestation/base64.h"
#include "attestation/cbor_bytes.h"
#include "attestation/fetch_constants.h"
#include "attestation/fetch_fixture.h"
#include "attestation/test_certificates.h"
#include "cbor/cbor_reader.h"
#include "ctap/status_text.h"
#include "protocol/ctaphid.h"
#include "simkey/attestation_ca.h"
#include "simkey/demo_profile.h"

namespace tolvane::attestation {
namespace {

using testing::Bstr;
using testing::Bytes;
using testing::Cat;
using testing::Head;
using testing::Rows;
using testing::Tstr;
using Kind = testing::ScriptedPrompts::Kind;

// The payload the tests expect as the first one sent with command 0x90, before any clientPIN or
// makeCredential request; each PIN test counts it as the one request beyond the clientPIN ones.
const Bytes kSelectFido = {0x00, 0xA4, 0x04, 0x00, 0x08, 0xA0, 0x00,
                           0x00, 0x06, 0x47, 0x2F, 0x00, 0x01};
// Rendered() strips the tips row, so an empty list here means the fetch left nothing but that row.
const Rows kTipsOnly = {};
// An attestation without a certificate still gets the verdict row, and nothing else.
const Rows kVerdictOnly = {{"Attestation", "not proven: no metadata"}};

// The makeCredential request as CTAP 2.0 lays it out, written out by hand.
Bytes ExpectedRequest(const std::array<uint8_t, 16>* pinAuth) {
  // The fixed test arrays are copied into Bytes so that Cat can join them with the literal pieces
  // below.
  const Bytes hash(TestClientDataHash.begin(), TestClientDataHash.end());
  const Bytes userId(TestUserId.begin(), TestUserId.end());
  // Cat joins the pieces in order, so the members appear with keys 1 to 4 ascending; with pinAuth
  // the map head counts two more members, for the keys 8 and 9 appended below.
  Bytes request = Cat({
      {0x01, static_cast<uint8_t>(pinAuth != nullptr ? 0xA6 : 0xA4)},
      {0x01, 0x58, 0x20},
      hash,
      {0x02, 0xA2, 0x62, 'i', 'd', 0x67, 'q', 'u', 'o', 'r', 'l', 'e', 'n'},
      {0x64, 'n', 'a', 'm', 'e', 0x67, 'q', 'u', 'o', 'r', 'l', 'e', 'n'},
      {0x03, 0xA3, 0x62, 'i', 'd', 0x58, 0x20},
      userId,
      {0x64, 'n', 'a', 'm', 'e'},
      Tstr("test@quorlen.invalid"),
      {0x6B, 'd', 'i', 's', 'p', 'l', 'a', 'y', 'N', 'a', 'm', 'e'},
      {0x69, 'T', 'e', 's', 't', ' ', 'C', 't', 'a', 'p'},
      {0x04, 0x81, 0xA2, 0x63, 'a', 'l', 'g', 0x26},
      {0x64, 't', 'y', 'p', 'e', 0x6A, 'p', 'u', 'b', 'l', 'i', 'c', '-', 'k', 'e', 'y'},
  });
  // Members 8 and 9 are appended after member 4, so the keys stay in ascending order; member 8 is
  // a 16-byte string holding pinAuth and member 9 is the unsigned 1, matching what
  // MakeCredentialAuth reads back.
  if (pinAuth != nullptr) {
    request = Cat({request, {0x08, 0x50}, Bytes(pinAuth->begin(), pinAuth->end()), {0x09, 0x01}});
  }
  // Without pinAuth the request has exactly the four members, which the first test compares byte
  // for byte against what the key received.
  return request;
}

// A makeCredential answer (status byte first) with the attestation statement given as CBOR.
Bytes PackedAnswer(const Bytes& authDataItem, const Bytes& attStmt) {
  // The status 0x00 is followed by a three-member map: key 1 holds the format text "packed", key 2
  // the given authData item, and key 3 the attestation statement; the callers pass the items
  // already encoded, so a test can put a text string or an over-long head where a byte string
  // belongs.
  return Cat({{0x00, 0xA3, 0x01}, Tstr("packed"), {0x02}, authDataItem, {0x03}, attStmt});
}

// Adds the fetch helpers on top of the fixture's attached key, plus two test keys from which the
// tests build and sign their own certificates.
class Fido2FetchTest : public testing::FetchFixture {
 protected:
  // Double-click on the tips row, answering the question with OK.
  void FetchWithOk() {
    // The question is scripted before the call because FetchFido2 asks it during the call; a false
    // answer instead ends the fetch before any request reaches the key.
    ports.prompts.ScriptAnswer(true);
    logic.FetchFido2();
  }

  // A key whose makeCredential answer is `answer`; everything else is the demo key's.
  void AttachAnswering(Bytes answer) {
    // Starting from the demo profile keeps select and clientPIN handling as the demo key does
    // them, and pinSet false means no PIN exchange precedes makeCredential.
    simkey::SimKeyConfig config = simkey::DemoProfile();
    config.pinSet = false;
    // Only command 0x90 payloads whose first byte is 0x01 are answered by the hook; returning
    // nullopt lets the simulated key answer every other request itself. The answer is captured by
    // value because the hook outlives this call.
    config.hook = [answer](const simkey::SimRequest& r) -> std::optional<simkey::HookAnswer> {
      if (r.command != 0x90 || r.payload.empty() || r.payload[0] != 0x01) return std::nullopt;
      return simkey::HookAnswer{false, 0, answer};
    };
    Attach(std::move(config));
  }

  // The list below its tips row.
  Rows Rendered() const {
    // The tips row is checked and removed here, so every caller compares only the rows the fetch
    // added below it.
    Rows rows = state.fido2List.Snapshot();
    EXPECT_FALSE(rows.empty());
    // On an empty snapshot the expectation fails against an empty text instead of reading rows[0].
    EXPECT_EQ(rows.empty() ? "" : rows[0][0], "Tips");
    if (!rows.empty()) rows.erase(rows.begin());
    return rows;
  }

  // The "Base64 encode" row of certificate `index`, found by its role; -1 for none.
  int Base64RowOf(size_t index) const {
    // Tags() is read once into a copy, and its index is the list's row index.
    const std::vector<model::RowTag> tags = state.fido2List.Tags();
    for (size_t row = 0; row < tags.size(); ++row) {
      if (tags[row].role == model::RowRole::kCertificateBase64 &&
          tags[row].certificate == static_cast<int>(index)) {
        return static_cast<int>(row);
      }
    }
    return -1;
  }

  // attestationKey_ is both the subject key of the certificates the tests make and the signer of
  // their authData and clientDataHash, which is why their answers verify as YES.
  testing::TestKey attestationKey_;
  // issuerKey_ signs the test certificates themselves.
  testing::TestKey issuerKey_;
};

// A demo key without a PIN: one question, then the select payload and a makeCredential with no
// pinAuth.
TEST_F(Fido2FetchTest, WithoutAPinTheKeysAttestationIsRenderedAndVerified) {
  simkey::SimKeyConfig config = simkey::DemoProfile();
  config.pinSet = false;
  Attach(std::move(config));
  FetchWithOk();

  ASSERT_FALSE(ports.prompts.messages.empty());
  EXPECT_EQ(ports.prompts.messages[0].kind, Kind::kQuestion);
  EXPECT_EQ(ports.prompts.messages[0].text,
            "Double click and press button/verify fingerprint to fetch certifications!");
  // Exactly one message means neither a PIN dialog nor any warning or error followed the question.
  EXPECT_EQ(ports.prompts.messages.size(), 1u) << "no PIN entry, no message";
  EXPECT_EQ(Sent(0x90), (std::vector<Bytes>{kSelectFido, ExpectedRequest(nullptr)}));

  // The verdict row comes first, then a blank separator row of single spaces, then the
  // certificate's fields.
  const Rows rows = Rendered();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], (model::ReportList::Row{"Attestation", "not proven: no metadata"}));
  EXPECT_EQ(rows[1], (model::ReportList::Row{" ", " "}));
  EXPECT_EQ(ValueOf(state.fido2List, "Version"), "V3");
  EXPECT_EQ(ValueOf(state.fido2List, "User"),
            "C=US, O=Tolvane Demo, OU=Authenticator Attestation, CN=Tolvane Demo Key Attestation");
  EXPECT_EQ(ValueOf(state.fido2List, "Verify Result"), "YES");
  // The extension row's value ends with the demo AAGUID as spaced upper-case hex.
  EXPECT_EQ(ValueOf(state.fido2List, "Extentions(1.3.6.1.4.1.45724.1.1.4)"),
            "04 10 " + base::HexUpperSpaced(simkey::kDemoAaguid));
  // Attach set HardwareAaguid from the same config.aaguid, so a matching certificate raises no
  // error.
  EXPECT_TRUE(Errors().empty()) << "the certificate's AAGUID is the key's";
  const std::optional<std::string> base64 = ValueOf(state.fido2List, "Base64 encode");
  ASSERT_TRUE(base64.has_value());
  // The Base64 row must encode exactly the bytes written to the file that Fido2CertFilePath names
  // after the fetch.
  EXPECT_EQ(*base64, Base64Encode(testing::ReadFile(state.Fido2CertFilePath)));
}

// With the demo PIN set, the fetch runs the clientPIN exchange with protocol one before
// makeCredential.
TEST_F(Fido2FetchTest, WithAPinTheRequestCarriesPinAuthFromTheKeysToken) {
  Attach(simkey::DemoProfile());
  ports.prompts.ScriptPin("123456");
  FetchWithOk();

  const std::vector<Bytes> sent = Sent(0x90);
  // Four payloads: the select, the key-agreement request, the token request and makeCredential.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0], kSelectFido);
  // Byte 3 is the protocol (1) and byte 5 the subcommand (2); ClientPinRequests reads the same
  // positions.
  EXPECT_EQ(sent[1], (Bytes{0x06, 0xA2, 0x01, 0x01, 0x02, 0x02}));
  // Only the token request's length is checked, not its contents.
  EXPECT_EQ(sent[2].size(), 103u);
  // The key exposes the token it handed out, so the test can recompute the expected pinAuth rather
  // than hard-code it.
  const base::SecureBuffer token = key->PinTokenForTest();
  ASSERT_FALSE(token.empty());
  uint8_t mac[32];
  mbedtls_md_hmac(mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), token.data(), token.size(),
                  TestClientDataHash.data(), TestClientDataHash.size(), mac);
  // Protocol one keeps the first 16 bytes of the 32-byte HMAC-SHA-256, as ExpectedParam does with
  // a length of 16.
  std::array<uint8_t, 16> pinAuth{};
  std::copy(mac, mac + 16, pinAuth.begin());
  EXPECT_EQ(sent[3], ExpectedRequest(&pinAuth));

  EXPECT_EQ(ValueOf(state.fido2List, "Verify Result"), "YES");
  EXPECT_TRUE(Errors().empty());
  EXPECT_TRUE(Warnings().empty());
}

// A key pulled out during the PIN exchange reads as it does at every other step, not as a
// status the key never sent; the fetch ends as the key failed (exit 3 on the command line).
TEST_F(Fido2FetchTest, AKeyPulledOutDuringThePinExchangeIsRemoved) {
  // The unplug fault applies only to clientPIN requests, those whose payload starts with 0x06, so
  // the select still succeeds and the key is pulled at the first PIN step.
  simkey::SimKeyConfig config = simkey::DemoProfile();
  config.faults.unplugAtRequest = true;
  config.faults.appliesTo = [](const simkey::SimRequest& r) {
    return r.command == 0x90 && !r.payload.empty() && r.payload[0] == 0x06;
  };
  Attach(std::move(config));
  // Both the question and the PIN are scripted because the PIN dialog comes before the clientPIN
  // request the fault fires on.
  ports.prompts.ScriptAnswer(true);
  ports.prompts.ScriptPin("123456");
  const FetchResult result = logic.FetchFido2();
  EXPECT_EQ(result.outcome, FetchOutcome::kFailed);
  ASSERT_TRUE(result.failure.has_value());
  // The failure kind is kRemoved, the same as a removal at any other step, and the user gets the
  // removal text as a warning rather than an error.
  EXPECT_EQ(result.failure->kind, base::FailureKind::kRemoved);
  EXPECT_EQ(Warnings(), std::vector<std::string>{transport::kKeyRemovedText});
  EXPECT_TRUE(Errors().empty());
  // The simulated key stays unplugged after the fault.
  EXPECT_FALSE(key->IsPlugged());
  EXPECT_EQ(Rendered(), kTipsOnly);
}

// Each case ends the fetch at a different point of the PIN exchange, and none of them may let
// makeCredential go out.
TEST_F(Fido2FetchTest, PinEntryFailuresEndTheFetchBeforeMakeCredential) {
  // getKeyAgreement with the point (1, 2), which is not on P-256.
  Bytes offCurve = {0x00, 0xA1, 0x01, 0xA5, 0x01, 0x02, 0x03,
                    0x38, 0x18, 0x20, 0x01, 0x21, 0x58, 0x20};
  // Each coordinate is a 32-byte string: 31 zero bytes and then 1 for x, and again 31 zero bytes
  // and then 2 for y.
  offCurve.resize(offCurve.size() + 31, 0x00);
  offCurve.insert(offCurve.end(), {0x01, 0x22, 0x58, 0x20});
  offCurve.resize(offCurve.size() + 31, 0x00);
  offCurve.push_back(0x02);
  // getPINToken with an encrypted token of 20 bytes, which no AES block size divides.
  Bytes twentyByteToken = {0x00, 0xA1, 0x02, 0x54};
  // Twenty bytes of 0x11 follow the byte-string head.
  twentyByteToken.resize(twentyByteToken.size() + 20, 0x11);
  // The expected errors, warnings, request count and outcome are listed per case;
  // clientPinRequests counts clientPIN payloads beyond the select.
  const struct {
    const char* name;
    std::optional<std::string> pin;  // none: the dialog is cancelled (or input ended)
    std::optional<Bytes> keyAgreementAnswer;
    std::optional<Bytes> tokenAnswer;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    size_t clientPinRequests;
    FetchOutcome outcome;
  } kCases[] = {
      {"cancelled", std::nullopt, {}, {}, {}, {}, 0, FetchOutcome::kPinNotGiven},
      {"empty", "", {}, {}, {}, {"PIN cannot be empty!"}, 0, FetchOutcome::kPinRefused},
      // The refusal is followed by getPINRetries, whose count the error carries.
      {"wrong",
       "654321",
       {},
       {},
       {"PIN Invalid. 7 attempts left."},
       {},
       3,
       FetchOutcome::kPinRefused},
      {"key agreement point off the curve",
       "123456",
       offCurve,
       {},
       {},
       {"No shared secret could be agreed with the key (mbedTLS error -0x4C80)."},
       1,
       FetchOutcome::kFailed},
      {"token of an impossible length",
       "123456",
       {},
       twentyByteToken,
       {},
       {"The key's answer to getPINToken holds no PIN token that can be decrypted."},
       2,
       FetchOutcome::kFailed},
  };
  // The cases run one after another on the same fixture, so per-case state is cleared or replaced
  // at the top of the loop.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Only the messages are cleared; the prompts' scripts are not reset, so each case scripts
    // exactly what its fetch will consume.
    ports.prompts.messages.clear();
    simkey::SimKeyConfig config = simkey::DemoProfile();
    // The case is captured by value so that the hook owns its answers after the loop moves on.
    config.hook = [c](const simkey::SimRequest& r) -> std::optional<simkey::HookAnswer> {
      if (r.command != 0x90 || r.payload.size() < 6 || r.payload[0] != 0x06) return std::nullopt;
      // Subcommand 2 gets the key-agreement answer and any other clientPIN subcommand gets the
      // token answer; in the "wrong" case both are empty, so the retries request reaches the key
      // itself.
      const std::optional<Bytes>& answer =
          r.payload[5] == 0x02 ? c.keyAgreementAnswer : c.tokenAnswer;
      if (!answer) return std::nullopt;
      return simkey::HookAnswer{false, 0, *answer};
    };
    // Attach replaces the key, so Sent sees only this case's requests.
    Attach(std::move(config));
    if (c.pin) {
      ports.prompts.ScriptPin(*c.pin);
    } else {
      ports.prompts.ScriptPinCancel();
    }
    ports.prompts.ScriptAnswer(true);
    const FetchResult result = logic.FetchFido2();
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(Errors(), c.errors);
    EXPECT_EQ(Warnings(), c.warnings);
    const std::vector<Bytes> sent = Sent(0x90);
    // The one beyond the clientPIN requests is the select.
    EXPECT_EQ(sent.size(), 1 + c.clientPinRequests);
    // No payload starts with 0x01, the makeCredential byte.
    for (const Bytes& payload : sent) EXPECT_NE(payload[0], 0x01) << "makeCredential was sent";
    // A failed or refused PIN step adds no rows under the tips row.
    EXPECT_EQ(Rendered(), kTipsOnly);
  }
}

// --- PIN/UV auth protocols and the fingerprint -----------------------------------------------

// The makeCredential request the key received, read back: its pinUvAuthParam and protocol.
struct SentAuth {
  // The bytes of member 8.
  Bytes param;
  // The value of member 9; zero until read.
  uint32_t protocol = 0;
};

// Only the first payload that starts with 0x01 is read, so a second makeCredential would be
// ignored.
std::optional<SentAuth> MakeCredentialAuth(const std::vector<Bytes>& sent) {
  for (const Bytes& payload : sent) {
    if (payload.empty() || payload[0] != 0x01) continue;
    // The CBOR map starts after the one command byte.
    const cbor::CborView map{std::span<const uint8_t>(payload).subspan(1)};
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    SentAuth auth;
    // Both members must be present and of the right type; missing either one gives nullopt, as
    // does a list without makeCredential.
    if (!cbor::GetByteString(cbor::FindByIntKey(map, 8), &bytes, &length) ||
        !cbor::GetUnsigned(cbor::FindByIntKey(map, 9), &auth.protocol)) {
      return std::nullopt;
    }
    // The bytes are copied out of the payload, so the result does not point into `sent`.
    auth.param.assign(bytes, bytes + length);
    return auth;
  }
  return std::nullopt;
}

// Protocol and subcommand of every clientPIN request, in order.
std::vector<std::pair<uint8_t, uint8_t>> ClientPinRequests(const std::vector<Bytes>& sent) {
  // Byte 3 is the protocol and byte 5 the subcommand, as in the request checked in the PIN test;
  // this holds only while both are one-byte values following keys 1 and 2.
  std::vector<std::pair<uint8_t, uint8_t>> requests;
  for (const Bytes& payload : sent) {
    // The size check skips payloads too short to reach byte 5.
    if (payload.size() > 5 && payload[0] == 0x06) requests.emplace_back(payload[3], payload[5]);
  }
  return requests;
}

// HMAC-SHA-256 of the test clientDataHash under the key's token, cut to `length` bytes.
Bytes ExpectedParam(const base::SecureBuffer& token, size_t length) {
  // The full HMAC is 32 bytes; protocol two keeps all of it, protocol one the first 16.
  uint8_t mac[32];
  mbedtls_md_hmac(mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), token.data(), token.size(),
                  TestClientDataHash.data(), TestClientDataHash.size(), mac);
  return Bytes(mac, mac + length);
}

// The protocol comes from the first entry of the key's getInfo list, and the token subcommand is
// 0x09 when getInfo offers pinUvAuthToken and 0x05 otherwise.
TEST_F(Fido2FetchTest, TheKeysGetInfoChoosesTheProtocolAndTheTokenSubcommand) {
  using Requests = std::vector<std::pair<uint8_t, uint8_t>>;
  const struct {
    const char* name;
    std::vector<uint32_t> protocols;
    bool pinUvAuthToken;
    Requests requests;  // (protocol, subcommand)
    size_t paramLength;
  } kCases[] = {
      {"CTAP 2.1, two preferred", {2, 1}, true, {{2, 0x02}, {2, 0x09}}, 32},
      {"two only", {2}, true, {{2, 0x02}, {2, 0x09}}, 32},
      {"CTAP 2.0, one only", {1}, false, {{1, 0x02}, {1, 0x05}}, 16},
      {"one, with permissions", {1}, true, {{1, 0x02}, {1, 0x09}}, 16},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Fresh ports keep an earlier case's messages and leftover scripts out of the next case.
    ResetPorts();
    simkey::SimKeyConfig config = simkey::DemoProfile();
    config.pinUvAuthProtocols = c.protocols;
    config.pinUvAuthToken = c.pinUvAuthToken;
    // AttachWithInfo is needed because the choice is made from the parsed getInfo answer the
    // survey would have stored.
    AttachWithInfo(std::move(config));
    ports.prompts.ScriptPin("123456");
    ports.prompts.ScriptAnswer(true);
    EXPECT_EQ(logic.FetchFido2().outcome, FetchOutcome::kRendered);

    const std::vector<Bytes> sent = Sent(0x90);
    EXPECT_EQ(ClientPinRequests(sent), c.requests);
    const std::optional<SentAuth> auth = MakeCredentialAuth(sent);
    ASSERT_TRUE(auth.has_value());
    // makeCredential names the same protocol that the clientPIN requests used.
    EXPECT_EQ(auth->protocol, c.requests[0].first);
    // For example, with protocols {1} the parameter is the first 16 bytes of the HMAC, and with
    // {2, 1} it is all 32.
    EXPECT_EQ(auth->param, ExpectedParam(key->PinTokenForTest(), c.paramLength));
    EXPECT_EQ(ValueOf(state.fido2List, "Verify Result"), "YES");
    EXPECT_TRUE(Errors().empty());
  }
}

TEST_F(Fido2FetchTest, AFingerprintStandsInForThePin) {
  // A protocol-two-only key with a fingerprint sensor: subcommand 0x06 replaces the PIN-based
  // token request.
  simkey::SimKeyConfig config = simkey::ProtocolTwoOnlyProfile();
  // Long enough for a few keepalives, which must keep the fingerprint text up.
  config.fingerprint = simkey::SimFingerprint{350, 0};
  // getInfo is parsed so the fetch can see the sensor and the token support.
  AttachWithInfo(std::move(config));
  std::vector<std::string> statuses;
  int touches = 0;
  // Both observers capture locals by reference; they are cleared at the end, before those locals
  // go out of scope while logic lives on.
  logic.SetStatusObserver([&statuses](const std::string& text) { statuses.push_back(text); });
  logic.SetTouchObserver([&touches] { ++touches; });
  FetchWithOk();

  // The only message is the question, so no PIN dialog opened.
  EXPECT_EQ(ports.prompts.messages.size(), 1u) << "the question alone: no PIN entry";
  const std::vector<Bytes> sent = Sent(0x90);
  EXPECT_EQ(ClientPinRequests(sent),
            (std::vector<std::pair<uint8_t, uint8_t>>{{2, 0x02}, {2, 0x06}}));
  // The select and the key-agreement request come first, so the third payload is the fingerprint
  // request.
  const Bytes uvRequest = sent[2];
  // Permissions mc (member 9) and the test relying party (member 10) end the request.
  const Bytes scope = Cat({{0x09, 0x01, 0x0A}, Tstr("quorlen")});
  ASSERT_GE(uvRequest.size(), scope.size());
  // The request must end with these bytes exactly.
  EXPECT_TRUE(std::equal(scope.begin(), scope.end(), uvRequest.end() - scope.size()));
  const std::optional<SentAuth> auth = MakeCredentialAuth(sent);
  ASSERT_TRUE(auth.has_value());
  EXPECT_EQ(auth->protocol, 2u);
  // The token the fingerprint yielded authorizes makeCredential with the full 32-byte parameter
  // under protocol two.
  EXPECT_EQ(auth->param, ExpectedParam(key->PinTokenForTest(), 32));
  EXPECT_EQ(ValueOf(state.fido2List, "Verify Result"), "YES");

  // At least two status updates: one when the request goes out and at least one from a keepalive.
  ASSERT_GE(statuses.size(), 2u) << "the request, then the key's keepalives";
  for (const std::string& status : statuses) EXPECT_EQ(status, kVerifyFingerprintText);
  EXPECT_EQ(std::string(kVerifyFingerprintText), "Verify your fingerprint on the key\xE2\x80\xA6");
  // The touch prompt never fires while the fingerprint text is up.
  EXPECT_EQ(touches, 0);
  logic.SetStatusObserver(nullptr);
  logic.SetTouchObserver(nullptr);
}

// Each refusal of the fingerprint leads to the PIN dialog instead of ending the fetch.
TEST_F(Fido2FetchTest, ARefusedFingerprintIsFollowedByThePinDialog) {
  const struct {
    const char* name;
    uint8_t refusal;
  } kCases[] = {
      {"UV_INVALID", 0x3F},
      {"UV_BLOCKED", 0x3C},
      {"PIN_AUTH_BLOCKED", 0x34},
      {"OPERATION_DENIED", 0x27},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ResetPorts();
    simkey::SimKeyConfig config = simkey::DemoProfile();
    // The second value is the status the key returns for the fingerprint attempt.
    config.fingerprint = simkey::SimFingerprint{0, c.refusal};
    AttachWithInfo(std::move(config));
    ports.prompts.ScriptPin("123456");
    ports.prompts.ScriptAnswer(true);
    EXPECT_EQ(logic.FetchFido2().outcome, FetchOutcome::kRendered);

    // The PIN dialog is the last message, after the question.
    EXPECT_EQ(ports.prompts.messages.size(), 2u) << "the question, then the PIN entry";
    EXPECT_EQ(ports.prompts.messages.back().kind, Kind::kPin);
    const std::vector<Bytes> sent = Sent(0x90);
    // A new key agreement precedes the PIN-based token request after the refused 0x06 attempt.
    EXPECT_EQ(ClientPinRequests(sent), (std::vector<std::pair<uint8_t, uint8_t>>{
                                           {2, 0x02}, {2, 0x06}, {2, 0x02}, {2, 0x09}}));
    const std::optional<SentAuth> auth = MakeCredentialAuth(sent);
    ASSERT_TRUE(auth.has_value());
    EXPECT_EQ(auth->param, ExpectedParam(key->PinTokenForTest(), 32));
    EXPECT_EQ(ValueOf(state.fido2List, "Verify Result"), "YES");
  }
}

// A sensor alone is not enough: either the caller's setting or the key's lack of pinUvAuthToken
// sends the fetch to the PIN.
TEST_F(Fido2FetchTest, NoFingerprintAttemptWhenTheCallerWantsThePinOrTheKeyCannot) {
  const struct {
    const char* name;
    bool allowed;
    bool pinUvAuthToken;
    std::vector<std::pair<uint8_t, uint8_t>> requests;
  } kCases[] = {
      // The command line with --pin-stdin.
      {"PIN on standard input", false, true, {{2, 0x02}, {2, 0x09}}},
      // A sensor but no CTAP 2.1 tokens: getPINToken as a CTAP 2.0 key knows it.
      {"no pinUvAuthToken", true, false, {{2, 0x02}, {2, 0x05}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ResetPorts();
    simkey::SimKeyConfig config = simkey::DemoProfile();
    // A default fingerprint is present, so only `allowed` and pinUvAuthToken decide each case.
    config.fingerprint = simkey::SimFingerprint{};
    config.pinUvAuthToken = c.pinUvAuthToken;
    AttachWithInfo(std::move(config));
    // With verification not allowed, the PIN goes straight to subcommand 0x09 without a 0x06
    // attempt.
    logic.SetBuiltInVerificationAllowed(c.allowed);
    ports.prompts.ScriptPin("123456");
    ports.prompts.ScriptAnswer(true);
    EXPECT_EQ(logic.FetchFido2().outcome, FetchOutcome::kRendered);
    EXPECT_EQ(ClientPinRequests(Sent(0x90)), c.requests);
  }
  // Leaves the logic with built-in verification allowed once the cases are done.
  logic.SetBuiltInVerificationAllowed(true);
}

// A fingerprint answered with 0x2D counts as cancelled: the fetch ends without falling back to the
// PIN.
TEST_F(Fido2FetchTest, ACancelledFingerprintEndsTheFetchWithoutThePin) {
  simkey::SimKeyConfig config = simkey::DemoProfile();
  // What the key answers once the window's Cancel sent CTAPHID CANCEL.
  config.fingerprint = simkey::SimFingerprint{0, 0x2D};
  AttachWithInfo(std::move(config));
  ports.prompts.ScriptAnswer(true);
  // Only the question was scripted; no PIN is available and none is asked for.
  EXPECT_EQ(logic.FetchFido2().outcome, FetchOutcome::kCancelled);
  EXPECT_EQ(ports.prompts.messages.size(), 1u) << "no PIN entry, no message";
  for (const Bytes& payload : Sent(0x90)) EXPECT_NE(payload[0], 0x01) << "makeCredential was sent";
}

// Declining the question must leave hand-made rows and the key untouched.
TEST_F(Fido2FetchTest, CancelOnTheQuestionLeavesEverythingAsItWas) {
  Attach(simkey::DemoProfile());
  const int row = state.fido2List.AppendRow("Version");
  state.fido2List.SetCellText(row, 1, "V3");
  const Rows before = state.fido2List.Snapshot();
  // Clearing the records drops the requests Attach caused, so only requests from the fetch would
  // show.
  key->ClearRecords();
  ports.prompts.ScriptAnswer(false);
  logic.FetchFido2();
  EXPECT_EQ(state.fido2List.Snapshot(), before);
  EXPECT_TRUE(key->Requests().empty());
}

// Only the tips row and Base64 rows act on a double-click; other rows and out-of-range indexes do
// nothing.
TEST_F(Fido2FetchTest, RowsOtherThanTipsAndBase64DoNothing) {
  Attach(simkey::DemoProfile());
  const int row = state.fido2List.AppendRow("Version");
  state.fido2List.SetCellText(row, 1, "V3");
  const int separator = state.fido2List.AppendRow(" ");
  key->ClearRecords();
  // Both -1 and 99 lie outside the three rows, and neither may index the list.
  for (int clicked : {-1, row, separator, 99}) {
    SCOPED_TRACE(clicked);
    logic.FetchFido2Certificates(clicked);
  }
  EXPECT_TRUE(ports.prompts.messages.empty());
  EXPECT_TRUE(key->Requests().empty());
  // Three rows: the tips row and the two added here.
  EXPECT_EQ(state.fido2List.RowCount(), 3);
}

// Statements without certificates still get the verdict row; only self attestation warns.
TEST_F(Fido2FetchTest, StatementsWithoutCertificatesShowNoRows) {
  const struct {
    const char* name;
    simkey::AttestationFormat format;
    std::vector<std::string> warnings;
  } kCases[] = {
      {"self attestation",
       simkey::AttestationFormat::kSelf,
       {"No certificate information returned!"}},
      {"format none", simkey::AttestationFormat::kNone, {}},
  };
  // The messages are cleared per case; Attach replaces the key.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ports.prompts.messages.clear();
    simkey::SimKeyConfig config = simkey::DemoProfile();
    config.pinSet = false;
    config.attestation = c.format;
    Attach(std::move(config));
    FetchWithOk();
    EXPECT_EQ(Warnings(), c.warnings);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Rendered(), kVerdictOnly);
  }
}

// A chain of four certificates: only the first three are rendered and written.
TEST_F(Fido2FetchTest, OnlyTheFirstThreeCertificatesAreShown) {
  std::vector<Bytes> certificates;
  for (int i = 0; i < 4; ++i) {
    testing::CertificateRecipe recipe;
    recipe.subject = "CN=Tolvane Chain " + std::to_string(i);
    // The serials differ per certificate.
    recipe.serial = {static_cast<uint8_t>(0x10 + i)};
    certificates.push_back(testing::MakeCertificate(recipe, attestationKey_, issuerKey_));
  }
  simkey::SimKeyConfig config = simkey::DemoProfile();
  config.pinSet = false;
  config.x5c = certificates;
  Attach(std::move(config));
  FetchWithOk();

  // One separator row per rendered certificate.
  EXPECT_EQ(CountOf(state.fido2List, " "), 3);
  std::vector<std::string> shown;
  for (const auto& row : state.fido2List.Snapshot()) {
    if (row[0] == "Base64 encode") shown.push_back(row[1]);
  }
  std::vector<std::string> expected;
  for (size_t i = 0; i < 3; ++i) expected.push_back(Base64Encode(certificates[i]));
  EXPECT_EQ(shown, expected);
  // Three files in the test's temporary directory, one per rendered certificate.
  EXPECT_EQ(dir.Names().size(), 3u);
  // The path names the last file written, the third certificate's.
  EXPECT_EQ(testing::ReadFile(state.Fido2CertFilePath), certificates[2]);
}

// The fetch reports what it rendered and keeps each certificate as a value; export writes the
// kept bytes, whatever the row's text has become.
TEST_F(Fido2FetchTest, RenderedCertificatesAreKeptAndExportedFromTheValue) {
  // Two distinct certificates, both signed by issuerKey_.
  std::vector<Bytes> certificates;
  for (int i = 0; i < 2; ++i) {
    testing::CertificateRecipe recipe;
    recipe.subject = "CN=Tolvane Kept " + std::to_string(i);
    certificates.push_back(testing::MakeCertificate(recipe, attestationKey_, issuerKey_));
  }
  simkey::SimKeyConfig config = simkey::DemoProfile();
  config.pinSet = false;
  config.x5c = certificates;
  Attach(std::move(config));
  ports.prompts.ScriptAnswer(true);
  // certificatesRendered counts the certificates the fetch rendered.
  EXPECT_EQ(logic.FetchFido2().certificatesRendered, 2);

  ASSERT_EQ(state.report.fido2.certificates.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const model::AttestationCertificate& kept = state.report.fido2.certificates[i];
    // The kept DER is the certificate's exact bytes, not parsed from the list's text.
    EXPECT_EQ(kept.der, certificates[i]);
    EXPECT_EQ(kept.fields.subject, "CN=Tolvane Kept " + std::to_string(i));
    EXPECT_FALSE(kept.signatureValid.has_value()) << "no attestation subject, no verdict";
    EXPECT_EQ(state.fido2List.GetCellText(Base64RowOf(i), 0), "Base64 encode");
    // Each kept certificate has its own file holding its DER.
    EXPECT_EQ(testing::ReadFile(kept.filePath), certificates[i]);
  }

  // The row is found by its tag, so overwriting its text does not lose it.
  const int row = Base64RowOf(1);
  state.fido2List.SetCellText(row, 1, "not base64 at all");
  // Exporting from the edited row still writes the kept DER, which the opened file's bytes prove.
  logic.FetchFido2Certificates(row);
  ASSERT_EQ(ports.shell.opened.size(), 1u);
  EXPECT_EQ(testing::ReadFile(ports.shell.opened[0]), certificates[1]);

  // A declined fetch leaves everything; a confirmed one starts the kept list afresh.
  ports.prompts.ScriptAnswer(false);
  // The declined fetch renders nothing and leaves the two kept certificates in place.
  EXPECT_EQ(logic.FetchFido2().certificatesRendered, 0);
  EXPECT_EQ(state.report.fido2.certificates.size(), 2u);
}

// Elements of x5c are read one at a time, so a bad element does not hide the certificate after it.
TEST_F(Fido2FetchTest, X5cElementsAreTakenOneByOne) {
  testing::CertificateRecipe recipe;
  recipe.subject = "C=SE, OU=Authenticator Attestation, CN=Element";
  const Bytes certificate = testing::MakeCertificate(recipe, attestationKey_, issuerKey_);
  // 37 bytes of 0xAD serve as authData.
  const Bytes authData(37, 0xAD);
  // The signature covers authData followed by the clientDataHash, the same order the fetch
  // verifies.
  const Bytes signature = attestationKey_.Sign(
      Cat({authData, Bytes(TestClientDataHash.begin(), TestClientDataHash.end())}));
  // [1, h'A5A5...', certificate, certificate]: a number, bytes that are no certificate, then
  // two certificates of which only the first is among elements 0 to 2.
  const Bytes x5c =
      Cat({Head(4, 4), {0x01}, Bstr(Bytes(40, 0xA5)), Bstr(certificate), Bstr(certificate)});
  AttachAnswering(PackedAnswer(
      Bstr(authData),
      Cat({{0xA3}, Tstr("alg"), {0x26}, Tstr("sig"), Bstr(signature), Tstr("x5c"), x5c})));
  FetchWithOk();

  // The bad elements give this single error text while rendering goes on.
  EXPECT_EQ(Errors(), std::vector<std::string>{"Fetch certifications failed2222!"});
  // Two separator rows but one Version row: only one element rendered as a certificate.
  EXPECT_EQ(CountOf(state.fido2List, " "), 2);
  EXPECT_EQ(CountOf(state.fido2List, "Version"), 1);
  // The one rendered certificate verifies the signature made with attestationKey_.
  EXPECT_EQ(ValueOf(state.fido2List, "Verify Result"), "YES");
}

// Authenticator data far beyond what a fixed buffer would hold is signed in full.
TEST_F(Fido2FetchTest, LongAuthenticatorDataIsVerifiedInFull) {
  // A default recipe; the certificate still carries attestationKey_ as its subject key.
  testing::CertificateRecipe recipe;
  const Bytes certificate = testing::MakeCertificate(recipe, attestationKey_, issuerKey_);
  // 1500 bytes, each the low byte of i * 7, so the content is not constant.
  Bytes authData(1500);
  for (size_t i = 0; i < authData.size(); ++i) authData[i] = static_cast<uint8_t>(i * 7);
  const Bytes signature = attestationKey_.Sign(
      Cat({authData, Bytes(TestClientDataHash.begin(), TestClientDataHash.end())}));
  AttachAnswering(PackedAnswer(Bstr(authData), Cat({{0xA3},
                                                    Tstr("alg"),
                                                    {0x26},
                                                    Tstr("sig"),
                                                    Bstr(signature),
                                                    Tstr("x5c"),
                                                    Head(4, 1),
                                                    Bstr(certificate)})));
  FetchWithOk();
  // YES only if all 1500 bytes entered the signed data.
  EXPECT_EQ(ValueOf(state.fido2List, "Verify Result"), "YES");
}

// Each malformed answer ends as kFailed with the unreadable-answer warning and adds no rows.
TEST_F(Fido2FetchTest, AnswersWithoutAuthDataOrSignatureAreReportedUnreadable) {
  const Bytes certificate = testing::MakeCertificate({}, attestationKey_, issuerKey_);
  const Bytes x5c = Cat({Tstr("x5c"), Head(4, 1), Bstr(certificate)});
  // A well-formed 70-byte string, so each failure comes from the part the case changes.
  const Bytes goodSig = Bstr(Bytes(70, 0x30));
  const struct {
    const char* name;
    Bytes answer;
  } kCases[] = {
      {"no authData",
       Cat({{0x00, 0xA2, 0x01}, Tstr("packed"), {0x03, 0xA2}, Tstr("sig"), goodSig, x5c})},
      {"empty authData", PackedAnswer(Bstr({}), Cat({{0xA2}, Tstr("sig"), goodSig, x5c}))},
      {"authData as text",
       PackedAnswer(Tstr("authdata"), Cat({{0xA2}, Tstr("sig"), goodSig, x5c}))},
      {"no sig", PackedAnswer(Bstr(Bytes(37, 1)), Cat({{0xA1}, x5c}))},
      {"empty sig", PackedAnswer(Bstr(Bytes(37, 1)), Cat({{0xA2}, Tstr("sig"), Bstr({}), x5c}))},
      {"sig as text", PackedAnswer(Bstr(Bytes(37, 1)), Cat({{0xA2}, Tstr("sig"), Tstr("s"), x5c}))},
      {"authData runs past the answer",
       Cat({{0x00, 0xA3, 0x01}, Tstr("packed"), {0x02}, Head(2, 300), Bytes(37, 1)})},
      {"not CBOR", {0x00, 0xFF, 0xFE, 0x5F, 0x7F, 0x1C}},
      {"the status alone", {0x00}},
  };
  // Messages are cleared per case; AttachAnswering replaces the key and its hook.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ports.prompts.messages.clear();
    AttachAnswering(c.answer);
    ports.prompts.ScriptAnswer(true);
    EXPECT_EQ(logic.FetchFido2().outcome, FetchOutcome::kFailed);
    EXPECT_EQ(Warnings(), std::vector<std::string>{kUnreadableAnswerText});
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Rendered(), kTipsOnly);
  }
}

// A key that refuses makeCredential, stops answering, or answers beyond what a CTAPHID message
// holds: the user is told, and the list keeps its tips row.
TEST_F(Fido2FetchTest, MakeCredentialFailuresAreShown) {
  // Shorter limits let the silent case give up after 200 ms of silence instead of waiting the
  // usual time.
  session.SetLimits({.silenceTimeoutMs = 200, .keepaliveBudgetMs = 500});
  // Builds a setup that makes makeCredential return `answer`, in the same way AttachAnswering
  // does.
  auto answering = [](Bytes answer) {
    return [answer](simkey::SimKeyConfig& config) {
      config.hook = [answer](const simkey::SimRequest& r) -> std::optional<simkey::HookAnswer> {
        if (r.command != 0x90 || r.payload.empty() || r.payload[0] != 0x01) return std::nullopt;
        return simkey::HookAnswer{false, 0, answer};
      };
    };
  };
  const Bytes certificate = testing::MakeCertificate({}, attestationKey_, issuerKey_);
  const Bytes authData(37, 0xAD);
  // The certificate is padded with zeros to 8192 bytes inside a single x5c element, making the
  // answer larger than one CTAPHID message holds.
  const Bytes eightKilobyteCertificate = PackedAnswer(
      Bstr(authData), Cat({{0xA2},
                           Tstr("sig"),
                           Bstr(Bytes(70, 0x30)),
                           Tstr("x5c"),
                           Head(4, 1),
                           Bstr(Cat({certificate, Bytes(8192 - certificate.size(), 0x00)}))}));
  // Each case pairs a key setup with the expected messages and outcome.
  const struct {
    const char* name;
    std::function<void(simkey::SimKeyConfig&)> setup;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    FetchOutcome outcome;
  } kCases[] = {
      {"silent at makeCredential",
       [](simkey::SimKeyConfig& config) {
         // The key never answers makeCredential, and only makeCredential, so select still works.
         config.faults.silenceForever = true;
         config.faults.appliesTo = [](const simkey::SimRequest& r) {
           return r.command == 0x90 && !r.payload.empty() && r.payload[0] == 0x01;
         };
       },
       {},
       {kNoAnswerText},
       FetchOutcome::kFailed},
      {"x5c of 50 certificates",
       [certificate](simkey::SimKeyConfig& config) {
         // Fifty copies of the certificate make the key's own answer too large as well.
         config.x5c = std::vector<Bytes>(50, certificate);
       },
       {},
       {kNoAnswerText},
       FetchOutcome::kFailed},
      {"an 8 KB certificate",
       answering(eightKilobyteCertificate),
       {},
       {kNoAnswerText},
       FetchOutcome::kFailed},
      {"an error status",
       answering({0x27}),
       {ctap::GetStatusText(0x27)},
       {},
       FetchOutcome::kFailed},
      {"PIN required",
       answering({0x36}),
       {ctap::GetStatusText(0x36)},
       {},
       FetchOutcome::kPinRefused},
      {"cancelled on request", answering({0x2D}), {}, {}, FetchOutcome::kCancelled},
  };
  // Messages are cleared per case; Attach replaces the key.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ports.prompts.messages.clear();
    simkey::SimKeyConfig config = simkey::DemoProfile();
    config.pinSet = false;
    // The case's setup runs on the config before Attach takes it.
    c.setup(config);
    Attach(std::move(config));
    ports.prompts.ScriptAnswer(true);
    const FetchResult result = logic.FetchFido2();
    EXPECT_EQ(result.outcome, c.outcome);
    // No certificate is rendered on any failure.
    EXPECT_EQ(result.certificatesRendered, 0);
    EXPECT_EQ(Errors(), c.errors);
    EXPECT_EQ(Warnings(), c.warnings);
    EXPECT_EQ(Rendered(), kTipsOnly);
  }
}

// Answers are sized by what the key sends, up to the largest message CTAPHID carries: a packed
// attestation with a long chain in x5c, beyond 4 KB, renders its first three certificates and
// verifies.
TEST_F(Fido2FetchTest, AnAnswerUpToTheLargestCtapHidMessageRendersAndVerifies) {
  // A chain whose certificate names its subject, signed with attestationKey_ so the answers
  // verify.
  testing::CertificateRecipe recipe;
  recipe.subject = "C=SE, OU=Authenticator Attestation, CN=Chain";
  const Bytes certificate = testing::MakeCertificate(recipe, attestationKey_, issuerKey_);
  const Bytes hash(TestClientDataHash.begin(), TestClientDataHash.end());
  // An answer of exactly `size` bytes, the status included: as many certificates as leave room,
  // a dozen at most, and authenticator data as long as it takes.
  auto answerOfSize = [&](size_t size) {
    // For a 500-byte certificate and a size of 4096, (4096 - 200) / 503 gives 7 certificates;
    // larger sizes stop at 12.
    const size_t count = std::min<size_t>(12, (size - 200) / (certificate.size() + 3));
    Bytes x5c = Head(4, count);
    // The array head from Head(4, count) is followed by each certificate as a byte string.
    for (size_t i = 0; i < count; ++i) x5c = Cat({x5c, Bstr(certificate)});
    size_t authDataLength = 37;
    // Other parts of the answer, such as the signature and authData's own head, may change length
    // as authData grows, so the length is corrected up to 20 times until the total matches.
    for (int attempt = 0; attempt < 20; ++attempt) {
      const Bytes authData(authDataLength, 0xAD);
      const Bytes answer =
          PackedAnswer(Bstr(authData), Cat({{0xA3},
                                            Tstr("alg"),
                                            {0x26},
                                            Tstr("sig"),
                                            Bstr(attestationKey_.Sign(Cat({authData, hash}))),
                                            Tstr("x5c"),
                                            x5c}));
      if (answer.size() == size) return answer;
      // For example, an answer of 4090 bytes against 4096 grows authData by 6; the addition comes
      // before the subtraction, so the unsigned value does not wrap.
      authDataLength = authDataLength + size - answer.size();
    }
    // Records the failure; the returned empty answer then fails the size check below.
    ADD_FAILURE() << "no answer of " << size << " bytes";
    return Bytes{};
  };
  for (const size_t size :
       {size_t{4096}, size_t{4097}, size_t{6000}, protocol::kCtapHidMaxMessage}) {
    SCOPED_TRACE(size);
    ports.prompts.messages.clear();
    const Bytes answer = answerOfSize(size);
    // ASSERT ends the case here if no answer of the wanted size was built.
    ASSERT_EQ(answer.size(), size);
    AttachAnswering(answer);
    ports.prompts.ScriptAnswer(true);
    const FetchResult result = logic.FetchFido2();
    EXPECT_EQ(result.outcome, FetchOutcome::kRendered);
    // However many certificates x5c holds, three are rendered.
    EXPECT_EQ(result.certificatesRendered, 3);
    EXPECT_EQ(CountOf(state.fido2List, "Version"), 3);
    EXPECT_EQ(ValueOf(state.fido2List, "Verify Result"), "YES");
    EXPECT_TRUE(Warnings().empty());
  }
}

// The same from the simulated key's own makeCredential: its attestation certificate a dozen
// times in x5c, an answer beyond 4 KB.
TEST_F(Fido2FetchTest, TheSimulatedKeysDozenCertificateChainRendersAndVerifies) {
  // The demo key's own certificate, repeated twelve times, is the source of this answer.
  simkey::SimKeyConfig config = simkey::DemoProfile();
  config.pinSet = false;
  const Bytes own = simkey::GetAttestationChain(config.aaguid)->certificateDer;
  // The first bound keeps the chain above 4 KB; the second leaves 300 bytes of room for the rest
  // of the answer within one CTAPHID message.
  ASSERT_GT(12 * own.size(), size_t{4096}) << "the chain would not pass the old 4 KB buffer";
  ASSERT_LT(12 * own.size() + 300, protocol::kCtapHidMaxMessage);
  config.x5c = std::vector<Bytes>(12, own);
  Attach(std::move(config));
  FetchWithOk();
  // Twelve certificates are sent, but only three are kept.
  EXPECT_EQ(state.report.fido2.certificates.size(), 3u);
  EXPECT_EQ(CountOf(state.fido2List, "Version"), 3);
  EXPECT_EQ(ValueOf(state.fido2List, "Verify Result"), "YES");
  EXPECT_TRUE(Warnings().empty());
  EXPECT_TRUE(Errors().empty());
}

// Export writes a new file, and the next fetch deletes only the file Fido2CertFilePath names at
// that time.
TEST_F(Fido2FetchTest, ExportAndTheNextFetchHandleOnlyTheLastFile) {
  simkey::SimKeyConfig config = simkey::DemoProfile();
  config.pinSet = false;
  Attach(std::move(config));
  FetchWithOk();
  // The path of the file the fetch itself wrote.
  const std::string rendered = state.Fido2CertFilePath;
  const int base64Row = RowOf(state.fido2List, "Base64 encode");
  ASSERT_GE(base64Row, 0);

  // Exporting points Fido2CertFilePath at a new file, opens it through the shell, and leaves the
  // rendered file where it was.
  logic.FetchFido2Certificates(base64Row);
  const std::string exported = state.Fido2CertFilePath;
  ASSERT_NE(exported, rendered);
  EXPECT_EQ(ports.shell.opened, std::vector<std::string>{exported});
  EXPECT_EQ(testing::ReadFile(exported), testing::ReadFile(rendered));

  // A new fetch clears the list and deletes the file the member names, nothing else.
  FetchWithOk();
  // The rendered file survives because the path member no longer named it.
  EXPECT_TRUE(testing::FileExists(rendered));
  EXPECT_FALSE(testing::FileExists(exported));
  // The fetch rebuilt the list with one tips row and one certificate.
  EXPECT_EQ(CountOf(state.fido2List, "Tips"), 1);
  EXPECT_EQ(CountOf(state.fido2List, "Version"), 1);
}

}  // namespace
}  // namespace tolvane::attestation
