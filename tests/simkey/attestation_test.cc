// makeCredential and U2F REGISTER: the attestation certificate, and signatures checked with its
// public key.

#include <gtest/gtest.h>
#include <mbedtls/pk.h>
#include <mbedtls/x509_crt.h>

#include <memory>
#include <string>
#include <thread>

#include "cbor/cbor_reader.h"
#include "cbor/cbor_writer.h"
#include "crypto/mbedtls_compat.h"
#include "simkey/attestation_ca.h"
#include "simkey/pin_client.h"
#include "simkey/simulated_key.h"

namespace tolvane::simkey {
namespace {

using testing::HostMessage;
using testing::SimHost;
using testing::StatusWord;
using Bytes = std::vector<uint8_t>;

// A fixed 32-byte client-data hash, sent in each request and appended to authData when the
// signature is checked.
constexpr std::array<uint8_t, 32> kClientDataHash{
    0x68, 0x71, 0x34, 0x96, 0x82, 0x22, 0xEC, 0x17, 0x20, 0x2E, 0x42, 0x50, 0x5F, 0x8E, 0xD2, 0xB1,
    0x6A, 0xE2, 0x2F, 0x16, 0xBB, 0x05, 0xB8, 0x8C, 0x25, 0xDB, 0x9E, 0x60, 0x26, 0x45, 0xF1, 0x41};

// Wraps one parsed mbedtls certificate: the constructor parses the DER, ok records whether that
// worked, and the destructor frees the parsed data.
struct Certificate {
  mbedtls_x509_crt crt;
  bool ok = false;
  explicit Certificate(const Bytes& der) {
    mbedtls_x509_crt_init(&crt);
    ok = mbedtls_x509_crt_parse_der(&crt, der.data(), der.size()) == 0;
  }
  ~Certificate() { mbedtls_x509_crt_free(&crt); }

  // Hashes the message with SHA-256 and checks the signature against it with the certificate's
  // public key; mbedtls_pk_verify returns 0 only on success.
  bool Verifies(const Bytes& message, const Bytes& signature) {
    const std::array<uint8_t, 32> hash = testing::TestSha256(message.data(), message.size());
    return mbedtls_pk_verify(&crt.pk, MBEDTLS_MD_SHA256, hash.data(), hash.size(), signature.data(),
                             signature.size()) == 0;
  }
  // Renders a distinguished name as comma-separated "C=..., O=..." text, as the expected strings
  // show. The zeroed buffer leaves an empty string if nothing is written.
  std::string Name(const mbedtls_x509_name* name) {
    char text[512] = {};
    mbedtls_x509_dn_gets(text, sizeof text, name);
    return text;
  }
};

// True when needle appears as one contiguous run inside haystack.
bool Contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

// Copies a CBOR byte string; anything else, including a missing item, gives an empty vector.
Bytes ItemBytes(cbor::CborView view) {
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  if (!cbor::GetByteString(view, &bytes, &length)) return {};
  return {bytes, bytes + length};
}

// Builds a CTAP2 authenticatorMakeCredential request: command byte 0x01, then a CBOR map. Keys 1-4
// are clientDataHash, rp, user and pubKeyCredParams. With a pinAuth, key 8 holds it and key 9 the
// PIN protocol 1, so the map header counts 6 instead of 4.
Bytes MakeCredentialRequest(const Bytes& pinAuth) {
  Bytes buffer(1024);
  buffer[0] = 0x01;
  cbor::CborWriter w(buffer.data() + 1, static_cast<uint32_t>(buffer.size() - 1));
  w.WriteMapHeader(pinAuth.empty() ? 4 : 6);
  w.WriteUnsigned(1);
  w.WriteByteString(kClientDataHash);
  w.WriteUnsigned(2);
  w.WriteMapHeader(2);
  w.WriteTextString("id");
  w.WriteTextString("quorlen");
  w.WriteTextString("name");
  w.WriteTextString("quorlen");
  w.WriteUnsigned(3);
  w.WriteMapHeader(3);
  w.WriteTextString("id");
  w.WriteByteString(Bytes(32, 0x5E));
  w.WriteTextString("name");
  w.WriteTextString("test@quorlen.example");
  w.WriteTextString("displayName");
  w.WriteTextString("Test Ctap");
  w.WriteUnsigned(4);
  w.WriteArrayHeader(1);
  w.WriteMapHeader(2);
  w.WriteTextString("alg");
  // -7 is ES256 in COSE.
  w.WriteNegative(-7);
  w.WriteTextString("type");
  w.WriteTextString("public-key");
  if (!pinAuth.empty()) {
    w.WriteUnsigned(8);
    w.WriteByteString(pinAuth);
    w.WriteUnsigned(9);
    w.WriteUnsigned(1);
  }
  // Trims the buffer to the command byte plus the CBOR actually written.
  buffer.resize(1 + w.used());
  return buffer;
}

struct Attestation {
  // 0xFF stays when the answer has no payload, so a missing answer fails any status check.
  uint8_t status = 0xFF;
  std::string format;
  Bytes authData;
  Bytes signature;
  std::vector<Bytes> x5c;
  bool hasStatement = false;
  // The keepalive status bytes seen while waiting, as SimHost reported them.
  std::vector<uint8_t> keepalives;
};

Attestation Parse(const HostMessage& message) {
  Attestation result;
  result.keepalives = message.keepalives;
  if (message.payload.empty()) return result;
  result.status = message.payload[0];
  // The CBOR map starts after the one-byte status; key 1 is fmt, 2 is authData and 3 is attStmt.
  const cbor::CborView map(message.payload.data() + 1,
                           static_cast<uint32_t>(message.payload.size() - 1));
  cbor::GetTextString(cbor::FindByIntKey(map, 1), &result.format);
  result.authData = ItemBytes(cbor::FindByIntKey(map, 2));
  const cbor::CborView statement = cbor::FindByIntKey(map, 3);
  // An empty attStmt, as with the "none" format, counts 0.
  result.hasStatement = cbor::GetCount(statement) > 0;
  result.signature = ItemBytes(cbor::FindByTextKey(statement, "sig"));
  const cbor::CborView x5c = cbor::FindByTextKey(statement, "x5c");
  // At most eight x5c entries are read.
  for (uint32_t i = 0; i < cbor::GetCount(x5c) && i < 8; ++i) {
    result.x5c.push_back(ItemBytes(cbor::ElementAt(x5c, i)));
  }
  return result;
}

// Packed attestation signs authData followed by the client-data hash.
Bytes SignedData(const Bytes& authData) {
  Bytes data = authData;
  data.insert(data.end(), kClientDataHash.begin(), kClientDataHash.end());
  return data;
}

class AttestationTest : public ::testing::Test {
 protected:
  // Every test starts from a channel opened by CTAPHID INIT, and all exchanges below use it.
  void SetUp() override {
    std::optional<Channel> channel = host_.Init();
    ASSERT_TRUE(channel.has_value());
    channel_ = *channel;
  }

  Attestation MakeCredential(const Bytes& request) {
    std::optional<HostMessage> answer = host_.Exchange(channel_, 0x90, request);
    EXPECT_TRUE(answer.has_value());
    // A missing answer gives a default Attestation, whose 0xFF status fails the tests' checks.
    return answer ? Parse(*answer) : Attestation{};
  }

  // Gets a PIN token for "123456" and computes pinAuth over the client-data hash, the value
  // MakeCredentialRequest puts under key 8.
  Bytes PinAuth() {
    const testing::PinResult pin = testing::GetPinToken(host_, channel_, "123456");
    EXPECT_EQ(pin.status, 0x00);
    return testing::PinAuth(pin.token, kClientDataHash);
  }

  // key_ is declared before host_ so it is built first, since host_ is constructed from it.
  SimulatedKey key_;
  SimHost host_{key_};
  Channel channel_{};
};

TEST_F(AttestationTest, PackedAttestationVerifiesWithTheCertificate) {
  const Attestation result = MakeCredential(MakeCredentialRequest(PinAuth()));
  ASSERT_EQ(result.status, 0x00);
  EXPECT_EQ(result.format, "packed");
  ASSERT_EQ(result.x5c.size(), 1u);
  Certificate certificate(result.x5c[0]);
  ASSERT_TRUE(certificate.ok);
  EXPECT_TRUE(certificate.Verifies(SignedData(result.authData), result.signature));

  // rpIdHash, flags UP|UV|AT, counter, AAGUID, credential id, COSE key.
  ASSERT_GT(result.authData.size(), 55u);
  const Bytes rpId{'q', 'u', 'o', 'r', 'l', 'e', 'n'};
  const std::array<uint8_t, 32> rpIdHash = testing::TestSha256(rpId.data(), rpId.size());
  EXPECT_TRUE(std::equal(rpIdHash.begin(), rpIdHash.end(), result.authData.begin()));
  // 0x45 = UP 0x01 | UV 0x04 | AT 0x40.
  EXPECT_EQ(result.authData[32], 0x45);
  // In authData, rpIdHash fills bytes 0-31, flags byte 32, the counter 33-36 and the AAGUID 37-52.
  EXPECT_TRUE(std::equal(kDemoAaguid.begin(), kDemoAaguid.end(), result.authData.begin() + 37));
  // Bytes 53-54 hold the big-endian credential id length; the id starts at 55 and the COSE key
  // follows it.
  const size_t idLength = result.authData[53] << 8 | result.authData[54];
  const cbor::CborView coseKey(result.authData.data() + 55 + idLength,
                               static_cast<uint32_t>(result.authData.size() - 55 - idLength));
  // ItemSize equals the remaining length, so the COSE key is exactly one CBOR item with nothing
  // trailing it.
  EXPECT_EQ(cbor::ItemSize(coseKey), coseKey.length);
  // In a COSE EC2 key, -2 is the x coordinate, 32 bytes for P-256.
  EXPECT_EQ(ItemBytes(cbor::FindByIntKey(coseKey, -2)).size(), 32u);

  // Tampered data does not verify.
  Bytes tampered = SignedData(result.authData);
  // Flipping one bit of the first rpIdHash byte must break the signature.
  tampered[0] ^= 1;
  EXPECT_FALSE(certificate.Verifies(tampered, result.signature));
}

TEST_F(AttestationTest, CertificateCarriesTheFidoExtensionsAndChainsToTheRoot) {
  const Attestation result = MakeCredential(MakeCredentialRequest(PinAuth()));
  ASSERT_EQ(result.x5c.size(), 1u);
  const Bytes& der = result.x5c[0];
  Certificate certificate(der);
  ASSERT_TRUE(certificate.ok);
  EXPECT_EQ(certificate.crt.version, 3);
  EXPECT_EQ(certificate.Name(&certificate.crt.subject),
            "C=US, O=Tolvane Demo, OU=Authenticator Attestation, CN=Tolvane Demo Key Attestation");
  EXPECT_EQ(certificate.Name(&certificate.crt.issuer), "CN=Tolvane Demo Attestation Root");
  // The attestation certificate must not be a CA.
  EXPECT_EQ(certificate.crt.MBEDTLS_PRIVATE(ca_istrue), 0);
  // extnID, then extnValue wrapping the BIT STRING 03 02 05 20 / the OCTET STRING 04 10 AAGUID.
  EXPECT_TRUE(Contains(der, {0x06, 0x0B, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0xE5, 0x1C, 0x02, 0x01,
                             0x01, 0x04, 0x04, 0x03, 0x02, 0x05, 0x20}));
  Bytes aaguidExtension{0x06, 0x0B, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0xE5,
                        0x1C, 0x01, 0x01, 0x04, 0x04, 0x12, 0x04, 0x10};
  aaguidExtension.insert(aaguidExtension.end(), kDemoAaguid.begin(), kDemoAaguid.end());
  EXPECT_TRUE(Contains(der, aaguidExtension));
  const Bytes publicKeyPrefix{0x03, 0x42, 0x00, 0x04};  // BIT STRING of an uncompressed point
  EXPECT_TRUE(Contains(der, publicKeyPrefix));

  // The self-signed demo root issued it.
  const std::shared_ptr<const AttestationChain> chain = GetAttestationChain(kDemoAaguid);
  ASSERT_NE(chain, nullptr);
  // The certificate the key sent must be the chain's leaf byte for byte.
  EXPECT_EQ(chain->certificateDer, der);
  Certificate root(chain->rootDer);
  ASSERT_TRUE(root.ok);
  EXPECT_EQ(root.Name(&root.crt.subject), "CN=Tolvane Demo Attestation Root");
  uint32_t flags = 0;
  // Verifies with the root as the only trusted certificate; on failure the flags are printed in
  // hex.
  EXPECT_EQ(mbedtls_x509_crt_verify(&certificate.crt, &root.crt, nullptr, nullptr, &flags, nullptr,
                                    nullptr),
            0)
      << std::hex << flags;
}

TEST_F(AttestationTest, CertificateFollowsTheConfiguredAaguid) {
  std::array<uint8_t, 16> other{};
  other.fill(0x42);
  // Only the certificate's AAGUID changes.
  key_.UpdateConfig([&](SimKeyConfig& c) { c.certificateAaguid = other; });
  const Attestation result = MakeCredential(MakeCredentialRequest(PinAuth()));
  ASSERT_EQ(result.x5c.size(), 1u);
  // The OCTET STRING header 04 10 followed by the 16 AAGUID bytes.
  Bytes extension{0x04, 0x10};
  extension.insert(extension.end(), other.begin(), other.end());
  EXPECT_TRUE(Contains(result.x5c[0], extension));
  // authData keeps the key's own AAGUID.
  EXPECT_TRUE(std::equal(kDemoAaguid.begin(), kDemoAaguid.end(), result.authData.begin() + 37));
}

TEST_F(AttestationTest, PinRulesForMakeCredential) {
  Bytes wrongAuth(16, 0xAB);
  struct Case {
    const char* name;
    bool pinSet;
    Bytes pinAuth;
    uint8_t status;
  };
  // Each case sets pinSet and sends a request with or without a pinAuth, and the key must answer
  // with the listed status.
  const Case cases[] = {
      {"PIN set, no pinAuth", true, {}, 0x36},
      {"wrong pinAuth", true, wrongAuth, 0x33},
      {"no PIN, no pinAuth", false, {}, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // pinSet is set anew in every case, so the cases do not depend on their order.
    key_.UpdateConfig([&](SimKeyConfig& config) { config.pinSet = c.pinSet; });
    const Attestation result = MakeCredential(MakeCredentialRequest(c.pinAuth));
    EXPECT_EQ(result.status, c.status);
    if (c.status == 0x00) {
      EXPECT_EQ(result.authData.at(32), 0x41);  // no UV without a PIN
    }
  }
}

TEST_F(AttestationTest, AttestationFormatsAndCertificateLists) {
  // With the PIN off, one request without pinAuth can be reused for every format.
  key_.UpdateConfig([](SimKeyConfig& c) { c.pinSet = false; });
  const Bytes request = MakeCredentialRequest({});

  key_.UpdateConfig([](SimKeyConfig& c) { c.attestation = AttestationFormat::kNone; });
  Attestation none = MakeCredential(request);
  EXPECT_EQ(none.format, "none");
  // The none format sends an empty statement.
  EXPECT_FALSE(none.hasStatement);

  key_.UpdateConfig([](SimKeyConfig& c) { c.attestation = AttestationFormat::kSelf; });
  Attestation self = MakeCredential(request);
  EXPECT_EQ(self.format, "packed");
  EXPECT_FALSE(self.signature.empty());
  // Self attestation signs but sends no certificate.
  EXPECT_TRUE(self.x5c.empty());

  const Bytes extra{0x30, 0x03, 0x02, 0x01, 0x01};
  key_.UpdateConfig([&](SimKeyConfig& c) {
    c.attestation = AttestationFormat::kPacked;
    // The configured x5c list replaces the certificate list, so four copies of a tiny DER come
    // back in order.
    c.x5c = std::vector<Bytes>{extra, extra, extra, extra};
  });
  Attestation four = MakeCredential(request);
  ASSERT_EQ(four.x5c.size(), 4u);
  EXPECT_EQ(four.x5c[3], extra);
}

TEST_F(AttestationTest, TouchDelaySendsUserPresenceKeepalives) {
  key_.UpdateConfig([](SimKeyConfig& c) {
    c.pinSet = false;
    // 30 ms of waiting at a 5 ms interval should yield several keepalives.
    c.touchDelayMs = 30;
    c.keepaliveIntervalMs = 5;
  });
  const Attestation result = MakeCredential(MakeCredentialRequest({}));
  EXPECT_EQ(result.status, 0x00);
  ASSERT_FALSE(result.keepalives.empty());
  // Status 2 is the CTAPHID keepalive meaning user presence is needed.
  for (uint8_t status : result.keepalives) EXPECT_EQ(status, 2);
}

TEST_F(AttestationTest, CancelEndsTheWaitForTouch) {
  key_.UpdateConfig([](SimKeyConfig& c) {
    c.pinSet = false;
    // A touch delay of a minute means only the cancel can end the wait.
    c.touchDelayMs = 60000;
    c.keepaliveIntervalMs = 5;
  });
  ASSERT_TRUE(host_.Send(channel_, 0x90, MakeCredentialRequest({})));
  auto keepalive = host_.ReadPacket();
  ASSERT_TRUE(keepalive.has_value());
  // Byte 4 of an initialisation packet is the command, after the 4-byte channel id. 0xBB is the
  // CTAPHID keepalive, so the key is waiting.
  EXPECT_EQ((*keepalive)[4], 0xBB);
  // 0x91 is CTAPHID_CANCEL, sent with no payload.
  ASSERT_TRUE(host_.Send(channel_, 0x91, {}));
  std::optional<HostMessage> answer = host_.Receive();
  ASSERT_TRUE(answer.has_value());
  // The request ends with a single status byte instead of a credential.
  EXPECT_EQ(answer->payload, Bytes{0x2D});
}

// U2F REGISTER

const Bytes kChallenge(32, 0xC1);
const Bytes kApplication(32, 0xA2);

// Builds a U2F REGISTER APDU: CLA 00, INS 01, P1 03, P2 00, then Lc (0x40 in short form, 00 00 40
// in extended form), the 32-byte challenge and the 32-byte application, and in extended form a
// two-byte Le of 00 00.
Bytes Register(bool extended) {
  Bytes apdu{0x00, 0x01, 0x03, 0x00};
  if (extended) {
    apdu.insert(apdu.end(), {0x00, 0x00, 0x40});
  } else {
    apdu.push_back(0x40);
  }
  apdu.insert(apdu.end(), kChallenge.begin(), kChallenge.end());
  apdu.insert(apdu.end(), kApplication.begin(), kApplication.end());
  if (extended) apdu.insert(apdu.end(), {0x00, 0x00});
  return apdu;
}

// Checks a registration response (without status word): layout and signature.
void ExpectValidRegistration(const Bytes& data) {
  ASSERT_GT(data.size(), 67u);
  EXPECT_EQ(data[0], 0x05);
  // A reserved byte 05, the 65-byte uncompressed public key at bytes 1-65, the key handle length
  // at 66 and the key handle from 67.
  const Bytes userKey(data.begin() + 1, data.begin() + 66);
  EXPECT_EQ(userKey[0], 0x04);
  const size_t handleLength = data[66];
  const size_t c = 67 + handleLength;
  ASSERT_GT(data.size(), c + 4);
  const Bytes keyHandle(data.begin() + 67, data.begin() + static_cast<std::ptrdiff_t>(c));
  // The certificate is DER with a two-byte long-form length at c+2 and c+3, plus four header
  // bytes: 01 2C gives 300 + 4 = 304 bytes. Whatever follows it is the signature.
  const size_t certLength = 4 + (data[c + 2] << 8 | data[c + 3]);
  ASSERT_LT(c + certLength, data.size());
  const Bytes der(data.begin() + static_cast<std::ptrdiff_t>(c),
                  data.begin() + static_cast<std::ptrdiff_t>(c + certLength));
  const Bytes signature(data.begin() + static_cast<std::ptrdiff_t>(c + certLength), data.end());

  // U2F signs 00, the application, the challenge, the key handle and the public key, in that
  // order.
  Bytes signedData{0x00};
  signedData.insert(signedData.end(), kApplication.begin(), kApplication.end());
  signedData.insert(signedData.end(), kChallenge.begin(), kChallenge.end());
  signedData.insert(signedData.end(), keyHandle.begin(), keyHandle.end());
  signedData.insert(signedData.end(), userKey.begin(), userKey.end());
  Certificate certificate(der);
  ASSERT_TRUE(certificate.ok);
  EXPECT_TRUE(certificate.Verifies(signedData, signature));
}

TEST_F(AttestationTest, U2fRegisterSignatureVerifies) {
  // 0x83 is CTAPHID_MSG, which carries the APDU; the last two payload bytes are the status word.
  std::optional<HostMessage> answer = host_.Exchange(channel_, 0x83, Register(true));
  ASSERT_TRUE(answer.has_value());
  ASSERT_EQ(StatusWord(answer->payload), 0x9000);
  ExpectValidRegistration(Bytes(answer->payload.begin(), answer->payload.end() - 2));
}

TEST_F(AttestationTest, U2fRegisterWaitsForTouch) {
  key_.UpdateConfig([](SimKeyConfig& c) { c.u2fTouchDelayMs = 40; });
  std::optional<HostMessage> first = host_.Exchange(channel_, 0x83, Register(true));
  ASSERT_TRUE(first.has_value());
  // Until the touch delay runs out, the key refuses with 6985.
  EXPECT_EQ(first->payload, (Bytes{0x69, 0x85}));
  uint16_t status = 0x6985;
  // Retries every 10 ms up to 500 times, about five seconds, until the status leaves 6985.
  for (int attempt = 0; attempt < 500 && status == 0x6985; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::optional<HostMessage> again = host_.Exchange(channel_, 0x83, Register(true));
    ASSERT_TRUE(again.has_value());
    status = StatusWord(again->payload);
  }
  EXPECT_EQ(status, 0x9000);
}

TEST_F(AttestationTest, U2fShortFormAfterExtendedIsRefused) {
  key_.UpdateConfig([](SimKeyConfig& c) { c.u2fRefuseExtendedLength = true; });
  // With extended length refused, the key answers only 6700.
  EXPECT_EQ(host_.Exchange(channel_, 0x83, Register(true))->payload, (Bytes{0x67, 0x00}));
  std::optional<HostMessage> answer = host_.Exchange(channel_, 0x83, Register(false));
  ASSERT_TRUE(answer.has_value());
  ASSERT_EQ(StatusWord(answer->payload), 0x9000);
  ExpectValidRegistration(Bytes(answer->payload.begin(), answer->payload.end() - 2));
}

TEST_F(AttestationTest, U2fChainedAnswerJoinsThroughGetResponse) {
  // A 200-byte chunk splits the answer into several pieces.
  key_.UpdateConfig([](SimKeyConfig& c) { c.u2fChainChunk = 200; });
  std::optional<HostMessage> answer = host_.Exchange(channel_, 0x83, Register(true));
  ASSERT_TRUE(answer.has_value());
  Bytes joined;
  int pieces = 0;
  for (;;) {
    const uint16_t status = StatusWord(answer->payload);
    // Appends each piece's body without its two-byte status word.
    joined.insert(joined.end(), answer->payload.begin(), answer->payload.end() - 2);
    ++pieces;
    // 61XX means more bytes wait; any other status ends the chain.
    if ((status & 0xFF00) != 0x6100) {
      EXPECT_EQ(status, 0x9000);
      break;
    }
    // The cap makes a key that never stops chaining fail instead of looping forever.
    ASSERT_LT(pieces, 50);
    // GET RESPONSE (INS C0) asks for the rest, with the status's low byte as its length.
    answer = host_.Exchange(channel_, 0x83,
                            Bytes{0x00, 0xC0, 0x00, 0x00, static_cast<uint8_t>(status & 0xFF)});
    ASSERT_TRUE(answer.has_value());
  }
  // More than two pieces shows the chunk size really split the answer.
  EXPECT_GT(pieces, 2);
  ExpectValidRegistration(joined);
}

}  // namespace
}  // namespace tolvane::simkey
