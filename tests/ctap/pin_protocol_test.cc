// PIN protocol one against a key of our own: the test plays the authenticator's side of
// getKeyAgreement and getPINToken with its own ECDH, AES and hashing, so a mistake on the host
// side shows as a secret or a request that does not match.

#include "ctap/pin_protocol.h"

#include <gtest/gtest.h>
#include <mbedtls/aes.h>
#include <mbedtls/bignum.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecdh.h>
#include <mbedtls/ecp.h>
#include <mbedtls/entropy.h>
#include <mbedtls/md.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cbor/cbor_writer.h"
#include "ctap/failure_text.h"
#include "ctap/status_text.h"
#include "protocol/ctap2.h"
#include "protocol/ctaphid.h"
#include "simkey/simulated_key.h"
#include "support/fake_ports.h"
#include "transport/gateway.h"
#include "transport/hid_device_list.h"

namespace tolvane::ctap {
namespace {

using Bytes = std::vector<uint8_t>;
using test_support::ScriptedPrompts;

// mbedtls_md with the SHA-256 info always writes 32 bytes, which is why the digest buffer is sized
// to 32 up front.
Bytes Sha256(std::span<const uint8_t> data) {
  Bytes digest(32);
  mbedtls_md(mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), data.data(), data.size(), digest.data());
  return digest;
}

// Hashes the string's bytes exactly as held, without a terminator, so the PIN's UTF-8 bytes are
// what the authenticator side hashes.
Bytes Sha256(const std::string& text) {
  return Sha256(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// AES-256-CBC with an all-zero IV and no padding, as PIN protocol one uses it. The input length
// must be a multiple of 16 and the key must be 32 bytes.
Bytes AesCbc(int mode, std::span<const uint8_t> key, std::span<const uint8_t> input) {
  mbedtls_aes_context aes;
  mbedtls_aes_init(&aes);
  if (mode == MBEDTLS_AES_ENCRYPT) {
    mbedtls_aes_setkey_enc(&aes, key.data(), 256);
  } else {
    mbedtls_aes_setkey_dec(&aes, key.data(), 256);
  }
  unsigned char iv[16] = {};
  Bytes output(input.size());
  mbedtls_aes_crypt_cbc(&aes, mode, input.size(), iv, input.data(), output.data());
  mbedtls_aes_free(&aes);
  return output;
}

// The authenticator's key-agreement key pair.
class AgreementKey {
 public:
  // Seeds a CTR-DRBG from the entropy source, generates a P-256 key pair, and splits the 65-byte
  // uncompressed point (0x04, X, Y) into 32-byte x and y for the getKeyAgreement answer.
  AgreementKey() {
    mbedtls_ecp_group_init(&group_);
    mbedtls_mpi_init(&d_);
    mbedtls_ecp_point_init(&q_);
    mbedtls_entropy_init(&entropy_);
    mbedtls_ctr_drbg_init(&drbg_);
    mbedtls_ctr_drbg_seed(&drbg_, mbedtls_entropy_func, &entropy_, nullptr, 0);
    mbedtls_ecp_group_load(&group_, MBEDTLS_ECP_DP_SECP256R1);
    mbedtls_ecp_gen_keypair(&group_, &d_, &q_, mbedtls_ctr_drbg_random, &drbg_);
    uint8_t point[65];
    size_t length = 0;
    mbedtls_ecp_point_write_binary(&group_, &q_, MBEDTLS_ECP_PF_UNCOMPRESSED, &length, point,
                                   sizeof point);
    x.assign(point + 1, point + 33);
    y.assign(point + 33, point + 65);
  }
  ~AgreementKey() {
    mbedtls_ctr_drbg_free(&drbg_);
    mbedtls_entropy_free(&entropy_);
    mbedtls_ecp_point_free(&q_);
    mbedtls_mpi_free(&d_);
    mbedtls_ecp_group_free(&group_);
  }
  // The mbedtls contexts are freed in the destructor, so a copy would free them twice.
  AgreementKey(const AgreementKey&) = delete;
  AgreementKey& operator=(const AgreementKey&) = delete;

  // The 32-byte x-coordinate of d * peer, or nothing when the peer point is unusable.
  std::optional<Bytes> SharedX(std::span<const uint8_t> peerX, std::span<const uint8_t> peerY) {
    // Rebuilds the uncompressed encoding 0x04 followed by X and Y, which
    // mbedtls_ecp_point_read_binary expects.
    Bytes encoded{0x04};
    encoded.insert(encoded.end(), peerX.begin(), peerX.end());
    encoded.insert(encoded.end(), peerY.begin(), peerY.end());
    mbedtls_ecp_point peer;
    mbedtls_ecp_point_init(&peer);
    mbedtls_mpi z;
    mbedtls_mpi_init(&z);
    Bytes shared(32);
    // mbedtls_mpi_write_binary left-pads to the 32-byte buffer, so a shared x with a leading zero
    // byte still yields 32 bytes. Any failing step yields nothing after the temporaries are freed.
    bool ok = mbedtls_ecp_point_read_binary(&group_, &peer, encoded.data(), encoded.size()) == 0 &&
              mbedtls_ecdh_compute_shared(&group_, &z, &peer, &d_, mbedtls_ctr_drbg_random,
                                          &drbg_) == 0 &&
              mbedtls_mpi_write_binary(&z, shared.data(), shared.size()) == 0;
    mbedtls_mpi_free(&z);
    mbedtls_ecp_point_free(&peer);
    if (!ok) return std::nullopt;
    return shared;
  }

  // SHA-256 of the shared x: what the host must have derived.
  std::optional<Bytes> SharedSecret(std::span<const uint8_t> peerX,
                                    std::span<const uint8_t> peerY) {
    std::optional<Bytes> shared = SharedX(peerX, peerY);
    if (!shared) return std::nullopt;
    return Sha256(*shared);
  }

  Bytes x;
  Bytes y;

 private:
  mbedtls_ecp_group group_;
  mbedtls_mpi d_;
  mbedtls_ecp_point q_;
  mbedtls_entropy_context entropy_;
  mbedtls_ctr_drbg_context drbg_;
};

// A getKeyAgreement answer (without status byte): {1: COSE_Key}. The COSE members are written in
// the given order; kty, alg and crv are what a CTAP key sends unless a test says otherwise.
struct CoseKeyParts {
  // An absent coordinate leaves its COSE member out of the map altogether.
  std::optional<Bytes> x;
  std::optional<Bytes> y;
  int64_t alg = -25;
  uint32_t kty = 2;
  // Writes x as a text string instead of a byte string, to give the host a member of the wrong
  // type.
  bool xAsText = false;
};

// Builds {1: {1: kty, 3: alg, -1: 1, -2: x, -3: y}}. The inner map header counts 3 fixed members
// plus one per present coordinate, so both coordinates give a map of 5. A 512-byte buffer holds
// these answers, and it is trimmed to what the writer used.
Bytes KeyAgreementAnswer(const CoseKeyParts& recipe) {
  Bytes buffer(512);
  cbor::CborWriter w(buffer);
  w.WriteMapHeader(1);
  w.WriteUnsigned(1);
  w.WriteMapHeader(3 + (recipe.x ? 1 : 0) + (recipe.y ? 1 : 0));
  w.WriteUnsigned(1);
  w.WriteUnsigned(recipe.kty);
  w.WriteUnsigned(3);
  w.WriteNegative(recipe.alg);
  w.WriteNegative(-1);
  w.WriteUnsigned(1);
  if (recipe.x) {
    w.WriteNegative(-2);
    if (recipe.xAsText) {
      w.WriteTextString(reinterpret_cast<const char*>(recipe.x->data()),
                        static_cast<uint32_t>(recipe.x->size()));
    } else {
      w.WriteByteString(*recipe.x);
    }
  }
  if (recipe.y) {
    w.WriteNegative(-3);
    w.WriteByteString(*recipe.y);
  }
  buffer.resize(w.used());
  return buffer;
}

// Copies a span into a vector so that EXPECT_EQ can compare and print it.
Bytes Span(std::span<const uint8_t> bytes) {
  return Bytes(bytes.begin(), bytes.end());
}

// --- DeriveSharedSecret ---------------------------------------------------------------------

TEST(DeriveSharedSecretTest, AgreesWithTheKeysOwnComputation) {
  // The host derives with its own fresh key pair, and the test then computes the secret from the
  // authenticator's side using the platform point the host stored. Both sides must agree.
  AgreementKey key;
  PinKeyMaterial material;
  ASSERT_TRUE(DeriveSharedSecret(KeyAgreementAnswer({key.x, key.y}), &material).ok());
  const std::optional<Bytes> expected = key.SharedSecret(material.platformX, material.platformY);
  ASSERT_TRUE(expected.has_value()) << "our public key is not a P-256 point";
  EXPECT_EQ(Span(material.sharedSecret.span()), *expected);
}

TEST(DeriveSharedSecretTest, UsesTheFirst32BytesOfLongerCoordinatesAndIgnoresKtyAndAlg) {
  AgreementKey key;
  // Extra bytes after the first 32 of each coordinate are ignored, and so are kty 1 and alg -7.
  Bytes longX = key.x;
  longX.insert(longX.end(), {0xDE, 0xAD});
  Bytes longY = key.y;
  longY.push_back(0xEE);
  CoseKeyParts recipe{longX, longY};
  recipe.alg = -7;
  recipe.kty = 1;
  PinKeyMaterial material;
  ASSERT_TRUE(DeriveSharedSecret(KeyAgreementAnswer(recipe), &material).ok());
  EXPECT_EQ(Span(material.sharedSecret.span()),
            key.SharedSecret(material.platformX, material.platformY));
}

TEST(DeriveSharedSecretTest, AnswersWithoutUsableCoordinatesAreMalformed) {
  AgreementKey key;
  const Bytes shortX(key.x.begin(), key.x.end() - 1);
  const Bytes shortY(key.y.begin(), key.y.end() - 1);
  CoseKeyParts xAsText{key.x, key.y};
  xAsText.xAsText = true;
  const struct {
    const char* name;
    Bytes answer;
  } kCases[] = {
      {"empty answer", {}},
      {"no key 1", {0xA1, 0x02, 0x01}},
      {"key 1 not a map", {0xA1, 0x01, 0x02}},
      {"no x", KeyAgreementAnswer({std::nullopt, key.y})},
      {"no y", KeyAgreementAnswer({key.x, std::nullopt})},
      {"x as text", KeyAgreementAnswer(xAsText)},
      {"x of 31 bytes", KeyAgreementAnswer({shortX, key.y})},
      {"y of 31 bytes", KeyAgreementAnswer({key.x, shortY})},
      {"x runs past the answer",
       [&] {
         // The answer ends with the y member: one key byte, two head bytes and 32 bytes of y, 35
         // in all. Cutting 40 bytes also removes the last 5 bytes of x, so x's declared length
         // runs past the end.
         Bytes answer = KeyAgreementAnswer({key.x, key.y});
         answer.resize(answer.size() - 40);
         return answer;
       }()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    PinKeyMaterial material;
    const base::Status result = DeriveSharedSecret(c.answer, &material);
    ASSERT_FALSE(result.ok());
    // Every unusable answer is kMalformed, and FailureText reads it as the invalid-CBOR status.
    EXPECT_EQ(result.failure().kind, base::FailureKind::kMalformed);
    // It reads as the CTAP status it stands for.
    EXPECT_EQ(FailureText(result.failure()), GetStatusText(protocol::kCtap2ErrInvalidCbor));
  }
}

TEST(DeriveSharedSecretTest, APointOffTheCurveGivesTheMbedtlsCode) {
  // The point (1, 1) is not on P-256, so the agreement fails inside mbedtls, and that library's
  // code is passed through as a kCrypto failure.
  Bytes x(32, 0);
  Bytes y(32, 0);
  x[31] = 1;
  y[31] = 1;
  PinKeyMaterial material;
  const base::Status result = DeriveSharedSecret(KeyAgreementAnswer({x, y}), &material);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.failure().kind, base::FailureKind::kCrypto);
  EXPECT_EQ(result.failure().code, MBEDTLS_ERR_ECP_INVALID_KEY);
}

// The same key-agreement answer is used twice; different platform points and secrets show that the
// host makes a new ephemeral pair per call.
TEST(DeriveSharedSecretTest, EveryCallMakesANewKeyPair) {
  AgreementKey key;
  const Bytes answer = KeyAgreementAnswer({key.x, key.y});
  PinKeyMaterial first;
  PinKeyMaterial second;
  ASSERT_TRUE(DeriveSharedSecret(answer, &first).ok());
  ASSERT_TRUE(DeriveSharedSecret(answer, &second).ok());
  EXPECT_NE(first.platformX, second.platformX);
  EXPECT_NE(Span(first.sharedSecret.span()), Span(second.sharedSecret.span()));
}

// About one agreement in 256 has a shared x with a leading zero byte; the hash must still run
// over all 32 bytes.
TEST(DeriveSharedSecretTest, ASharedValueWithLeadingZeroIsHashedAt32Bytes) {
  AgreementKey key;
  const Bytes answer = KeyAgreementAnswer({key.x, key.y});
  // With one agreement in 256 expected to have a leading zero, 4096 attempts find about 16 such
  // agreements. All 4096 missing happens with a chance near e^-16.
  for (int attempt = 0; attempt < 4096; ++attempt) {
    PinKeyMaterial material;
    ASSERT_TRUE(DeriveSharedSecret(answer, &material).ok());
    const std::optional<Bytes> shared = key.SharedX(material.platformX, material.platformY);
    ASSERT_TRUE(shared.has_value());
    if ((*shared)[0] != 0) continue;
    // SharedX keeps the leading zero, so this hash covers all 32 bytes. A host that hashed only
    // the 31 significant bytes would differ here.
    EXPECT_EQ(Span(material.sharedSecret.span()), Sha256(*shared));
    return;
  }
  FAIL() << "no shared value with a leading zero byte in 4096 agreements";
}

// --- ComputePinAuth -------------------------------------------------------------------------

TEST(ComputePinAuthTest, IsTheFirstHalfOfHmacSha256) {
  // RFC 4231, test case 2.
  const std::string key = "Jefe";
  // The token serves as the HMAC key, and the expected value is the first 16 of the 32
  // HMAC-SHA-256 bytes.
  const std::string data = "what do ya want for nothing?";
  const base::SecureBuffer token(
      std::span(reinterpret_cast<const uint8_t*>(key.data()), key.size()));
  const std::array<uint8_t, 16> pinAuth =
      ComputePinAuth(token, std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
  const std::array<uint8_t, 16> expected = {0x5b, 0xdc, 0xc1, 0x46, 0xbf, 0x60, 0x75, 0x4e,
                                            0x6a, 0x04, 0x24, 0x26, 0x08, 0x95, 0x75, 0xc7};
  EXPECT_EQ(pinAuth, expected);
}

// --- GetPinToken against a key of our own ---------------------------------------------------

// The authenticator's side of clientPIN, run inside the simulated key's request hook.
struct FakePinAuthenticator {
  // Handle takes this lock before touching any member below, since the test reads the same members
  // after each run.
  std::mutex mutex;
  AgreementKey agreement;
  std::string pin = "1234";
  // 32 bytes by default. Tests set other multiples of 16, since the token is encrypted with CBC
  // and no padding.
  Bytes token = Bytes(32, 0x5A);
  // Overrides of the answers (status byte first).
  std::optional<Bytes> keyAgreementReply;
  std::optional<Bytes> tokenReply;
  // The getKeyAgreement answer also carries a pinToken member (2) of 32 bytes.
  bool keyAgreementCarriesToken = false;
  // The getPINToken answer's payload is padded to this many bytes with a member 3 (at least 300).
  std::optional<size_t> tokenAnswerSize;
  // What the host sent.
  std::vector<Bytes> clientPinRequests;
  // Each getPINToken request's platform x, used to check that every exchange uses a fresh key.
  std::vector<Bytes> platformXs;
  // Set when a getPINToken request does not match the expected byte layout. Tests expect it to
  // stay empty.
  std::string layoutError;

  // Anything but a CTAPHID CBOR clientPIN request gets no hook answer. Every clientPIN request is
  // recorded before it is answered.
  std::optional<simkey::HookAnswer> Handle(const simkey::SimRequest& request) {
    if (request.command != protocol::kCtapHidCbor || request.payload.empty() ||
        request.payload[0] != protocol::kCtap2ClientPin) {
      return std::nullopt;
    }
    std::lock_guard lock(mutex);
    clientPinRequests.push_back(request.payload);
    simkey::HookAnswer answer;
    // The getKeyAgreement request is 6 bytes and the getPINToken request 103, so the length alone
    // tells the two subcommands apart.
    if (request.payload.size() == 6) {
      if (keyAgreementReply) {
        answer.payload = *keyAgreementReply;
      } else {
        // Status byte 0x00 for success, followed by the CBOR map.
        answer.payload = {0x00};
        Bytes map = KeyAgreementAnswer({agreement.x, agreement.y});
        if (keyAgreementCarriesToken) {
          // Turns the map(1) head into map(2) and appends key 2 with a 32-byte byte string of
          // 0x77, a token member that only a stale read of this answer would find.
          map[0] = 0xA2;
          map.insert(map.end(), {0x02, 0x58, 0x20});
          map.insert(map.end(), 32, 0x77);
        }
        answer.payload.insert(answer.payload.end(), map.begin(), map.end());
      }
      return answer;
    }
    answer.payload = AnswerGetPinToken(request.payload);
    return answer;
  }

  Bytes AnswerGetPinToken(const Bytes& request) {
    // 06 A4 01 01 02 05 03 A5 01 02 03 38 18 20 01 21 58 20 X 22 58 20 Y 06 50 pinHashEnc
    static const Bytes kHead = {0x06, 0xA4, 0x01, 0x01, 0x02, 0x05, 0x03, 0xA5, 0x01,
                                0x02, 0x03, 0x38, 0x18, 0x20, 0x01, 0x21, 0x58, 0x20};
    // Offsets follow the layout comment above: 18 head bytes, X at 18 to 49, 22 58 20 at 50 to 52,
    // Y at 53 to 84, 06 50 at 85 and 86, then the 16 bytes of pinHashEnc at 87 to 102, for 103
    // bytes in all.
    if (request.size() != 103 || !std::equal(kHead.begin(), kHead.end(), request.begin()) ||
        request[50] != 0x22 || request[51] != 0x58 || request[52] != 0x20 || request[85] != 0x06 ||
        request[86] != 0x50) {
      layoutError = "getPINToken request is not laid out as CTAP 2.0 gives it";
      // Answers status 0x12, the same status FailureText uses for invalid CBOR.
      return {0x12};
    }
    const std::span<const uint8_t> bytes(request);
    const std::span<const uint8_t> x = bytes.subspan(18, 32);
    const std::span<const uint8_t> y = bytes.subspan(53, 32);
    platformXs.emplace_back(x.begin(), x.end());
    const std::optional<Bytes> secret = agreement.SharedSecret(x, y);
    if (!secret) return {0x12};
    const Bytes pinHash = Sha256(pin);
    // pinHashEnc must decrypt, under the shared secret, to the first 16 bytes of SHA-256 of the
    // PIN.
    if (AesCbc(MBEDTLS_AES_DECRYPT, *secret, bytes.subspan(87, 16)) !=
        Bytes(pinHash.begin(), pinHash.begin() + 16)) {
      return {0x31};  // CTAP2_ERR_PIN_INVALID
    }
    if (tokenReply) return *tokenReply;
    // The 256 spare bytes hold the status byte, the map head and the encrypted token; with padding
    // they leave room beyond tokenAnswerSize.
    Bytes reply(256 + tokenAnswerSize.value_or(0));
    reply[0] = 0x00;
    cbor::CborWriter w(reply.data() + 1, static_cast<uint32_t>(reply.size() - 1));
    w.WriteMapHeader(tokenAnswerSize ? 2 : 1);
    w.WriteUnsigned(2);
    w.WriteByteString(AesCbc(MBEDTLS_AES_ENCRYPT, *secret, token));
    if (tokenAnswerSize) {
      w.WriteUnsigned(3);
      // 3 for the head of a byte string of 256 to 65535 bytes.
      w.WriteByteString(Bytes(*tokenAnswerSize - w.used() - 3, 0xEE));
    }
    reply.resize(1 + w.used());
    return reply;
  }
};

template <typename T>
base::Failure FailureOf(const base::Result<T>& result) {
  // Maps a success to a default Failure, so that EXPECT_EQ can compare success and failure alike.
  return result.ok() ? base::Failure{} : result.failure();
}

base::Failure StatusFailure(int64_t status) {
  return base::MakeFailure(base::FailureKind::kCtapStatus, status);
}

class GetPinTokenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    simkey::SimKeyConfig config = simkey::DemoProfile();
    // The hook captures its own copy of the shared_ptr, so the fake authenticator lives as long as
    // the simulated key does. auth_ is initialised before SetUp runs.
    config.hook = [auth = auth_](const simkey::SimRequest& request) {
      return auth->Handle(request);
    };
    key_ = std::make_shared<simkey::SimulatedKey>(std::move(config));
    session_.SetPort(key_);
    session_.SetTransportReady(true);
    // Enumerating before selecting is needed for device 0 to exist in the list.
    transport::EnumerateDevices(session_);
    ASSERT_EQ(transport::SelectDevice(session_, 0, 0), transport::Selection::kSelected);
  }

  // Passes the PIN's bytes exactly, with no terminator, in a SecureBuffer.
  base::Result<base::SecureBuffer> Run(const std::string& pin) {
    const base::SecureBuffer pinBuffer(
        std::span(reinterpret_cast<const uint8_t*>(pin.data()), pin.size()));
    return GetPinToken(session_.session(), pinBuffer);
  }

  std::shared_ptr<FakePinAuthenticator> auth_ = std::make_shared<FakePinAuthenticator>();
  std::shared_ptr<simkey::SimulatedKey> key_;
  transport::HidDeviceList session_;
  ScriptedPrompts prompts_;
};

TEST_F(GetPinTokenTest, TheRightPinGivesTheKeysTokenAtItsOwnLength) {
  // Each length is a multiple of 16 and is returned unchanged, so the host does not assume a fixed
  // token size.
  for (size_t length : {16u, 32u, 48u, 64u}) {
    SCOPED_TRACE(length);
    auth_->token = Bytes(length);
    for (size_t i = 0; i < length; ++i) auth_->token[i] = static_cast<uint8_t>(0xA0 + i);
    const base::Result<base::SecureBuffer> token = Run("1234");
    ASSERT_TRUE(token.ok());
    EXPECT_EQ(Span(token->span()), auth_->token);
  }
  EXPECT_TRUE(auth_->layoutError.empty()) << auth_->layoutError;
  EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(GetPinTokenTest, SendsGetKeyAgreementThenGetPinTokenWithAFreshKeyEachTime) {
  ASSERT_TRUE(Run("1234").ok());
  ASSERT_TRUE(Run("1234").ok());
  // Two runs give four clientPIN requests: getKeyAgreement then getPINToken, twice over.
  ASSERT_EQ(auth_->clientPinRequests.size(), 4u);
  const Bytes getKeyAgreement = {0x06, 0xA2, 0x01, 0x01, 0x02, 0x02};
  EXPECT_EQ(auth_->clientPinRequests[0], getKeyAgreement);
  EXPECT_EQ(auth_->clientPinRequests[1].size(), 103u);
  EXPECT_EQ(auth_->clientPinRequests[2], getKeyAgreement);
  EXPECT_TRUE(auth_->layoutError.empty()) << auth_->layoutError;
  ASSERT_EQ(auth_->platformXs.size(), 2u);
  EXPECT_NE(auth_->platformXs[0], auth_->platformXs[1]);
}

TEST_F(GetPinTokenTest, ThePinIsHashedAsExactlyItsUtf8Bytes) {
  auth_->pin = "p\xC3\xA4ss 42";  // "päss 42"
  EXPECT_TRUE(Run("p\xC3\xA4ss 42").ok());
  // The nine-byte string adds a NUL after the eight PIN bytes, which changes the hash and gives
  // status 0x31.
  EXPECT_EQ(FailureOf(Run(std::string("p\xC3\xA4ss 42\0", 9))), StatusFailure(0x31));
}

TEST_F(GetPinTokenTest, AWrongPinGivesTheKeysStatus) {
  EXPECT_EQ(FailureOf(Run("4321")), StatusFailure(0x31));
  EXPECT_TRUE(prompts_.messages.empty());
}

// The warning is the caller's to show (the FIDO2 fetch's tests check it).
TEST_F(GetPinTokenTest, AnEmptyPinIsRefusedWithNoTraffic) {
  // Clears earlier records so that an empty request list proves the empty PIN sent nothing at all.
  key_->ClearRecords();
  EXPECT_EQ(FailureOf(Run("")).kind, base::FailureKind::kPinNotGiven);
  EXPECT_TRUE(key_->Requests().empty());
}

TEST_F(GetPinTokenTest, KeyAgreementFailuresAreReturnedUnchanged) {
  const struct {
    const char* name;
    Bytes reply;
    base::Failure expected;
  } kCases[] = {
      {"status of the key", {0x35}, StatusFailure(0x35)},
      {"no key 1",
       {0x00, 0xA1, 0x02, 0x01},
       base::MakeFailure(base::FailureKind::kMalformed, protocol::kCtap2ErrInvalidCbor,
                         GetStatusText(protocol::kCtap2ErrInvalidCbor))},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case replaces the getKeyAgreement answer, and the request log is cleared, so a count of
    // 1 shows that getPINToken was never sent.
    auth_->keyAgreementReply = c.reply;
    auth_->clientPinRequests.clear();
    EXPECT_EQ(FailureOf(Run("1234")), c.expected);
    EXPECT_EQ(auth_->clientPinRequests.size(), 1u) << "getPINToken sent after a failure";
  }
}

TEST_F(GetPinTokenTest, AnswersWithoutAUsableTokenAreMalformed) {
  auto tokenAnswer = [](const Bytes& mapBytes) {
    Bytes reply{0x00};
    reply.insert(reply.end(), mapBytes.begin(), mapBytes.end());
    return reply;
  };
  // Byte string heads of 20 bytes (0x54) and 80 bytes (0x58 0x50). Lengths 16 to 64 in steps of 16
  // pass in the test above; 0, 20 and 80 give the unreadable-token failure here.
  Bytes twenty{0xA1, 0x02, 0x54};
  twenty.resize(twenty.size() + 20, 0x11);
  Bytes eighty{0xA1, 0x02, 0x58, 0x50};
  eighty.resize(eighty.size() + 80, 0x11);
  const struct {
    const char* name;
    Bytes reply;
  } kCases[] = {
      {"no key 2", tokenAnswer({0xA1, 0x01, 0x01})},
      {"token as text", tokenAnswer({0xA1, 0x02, 0x62, 'a', 'b'})},
      {"empty token", tokenAnswer({0xA1, 0x02, 0x40})},
      {"20-byte token", tokenAnswer(twenty)},
      {"80-byte token", tokenAnswer(eighty)},
      {"token runs past the answer", tokenAnswer({0xA1, 0x02, 0x50, 0x01, 0x02})},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auth_->tokenReply = c.reply;
    EXPECT_EQ(FailureOf(Run("1234")),
              base::MakeFailure(base::FailureKind::kMalformed, 0, kPinTokenUnreadableText));
  }
}

// Each answer comes in a buffer of its own, sized as the key sent it: a getPINToken answer of any
// size a CTAPHID message carries is read, and always as itself, never as what getKeyAgreement
// sent (that answer carries a pinToken member here, which a stale read would decrypt).
TEST_F(GetPinTokenTest, AnAnswerOfAnySizeIsReadAsItself) {
  // Answer sizes of 1024 and 1025 straddle a power of two, and the last size with its status byte
  // fills the largest CTAPHID message.
  auth_->keyAgreementCarriesToken = true;
  for (const size_t payload :
       {size_t{1024}, size_t{1025}, size_t{4000}, protocol::kCtapHidMaxMessage - 1}) {
    SCOPED_TRACE(payload);
    auth_->tokenAnswerSize = payload;
    const base::Result<base::SecureBuffer> token = Run("1234");
    ASSERT_TRUE(token.ok());
    EXPECT_EQ(Span(token->span()), auth_->token);
  }
  // A wrong PIN after a key agreement that carried a token gives no token either.
  EXPECT_EQ(FailureOf(Run("4321")), StatusFailure(0x31));
  EXPECT_TRUE(auth_->layoutError.empty()) << auth_->layoutError;
}

// A device list with no port and nothing selected gives kNoKey before any exchange starts.
TEST_F(GetPinTokenTest, WithoutAKeyThereIsNoKey) {
  transport::HidDeviceList noKey;
  const std::string pin = "1234";
  const base::SecureBuffer pinBuffer(
      std::span(reinterpret_cast<const uint8_t*>(pin.data()), pin.size()));
  EXPECT_EQ(FailureOf(GetPinToken(noKey.session(), pinBuffer)).kind, base::FailureKind::kNoKey);
}

// A key pulled out during the PIN exchange is a removed key, as it is at every other step, and
// nothing more is sent to it in the job.
TEST_F(GetPinTokenTest, AKeyPulledOutDuringTheExchangeIsRemoved) {
  // Unplugs either at getKeyAgreement or in the middle of writing getPINToken, the second request.
  for (const bool atTheFirstRequest : {true, false}) {
    SCOPED_TRACE(atTheFirstRequest ? "at getKeyAgreement" : "while getPINToken is written");
    ASSERT_EQ(transport::SelectDevice(session_, 0, 0), transport::Selection::kSelected);
    // A request to the key first, so that it has its channel when it goes.
    ASSERT_TRUE(transport::SendCborCommand(session_.session(), Bytes{0x04}).ok());
    key_->UpdateConfig([&](simkey::SimKeyConfig& config) {
      config.faults.unplugAtRequest = atTheFirstRequest;
      config.faults.unplugDuringRequest = !atTheFirstRequest;
    });
    EXPECT_EQ(FailureOf(Run("1234")).kind, base::FailureKind::kRemoved);
    // The session marks the key as removed, on top of the failure kind.
    EXPECT_TRUE(session_.keyResponse().removed);
    // Replugs and re-enumerates so that the next iteration can select the key again.
    key_->Plug();
    transport::EnumerateDevices(session_);
  }
}

}  // namespace
}  // namespace tolvane::ctap
