// PIN/UV auth protocol two against values computed outside this code base, with the OpenSSL 3
// command line, from the KDF inputs CTAP 2.1 §6.5.7 fixes:
//
//   Z=030a11181f262d343b424950575e656c737a81888f969da4abb2b9c0c7ced5dc
//   SALT=0000000000000000000000000000000000000000000000000000000000000000
//   openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt hexkey:$Z -kdfopt hexsalt:$SALT
//       -kdfopt info:"CTAP2 HMAC key" HKDF          (and info:"CTAP2 AES key")
//   printf 8d969eef6ecad3c29a3a629280e686cf | xxd -r -p |
//       openssl enc -aes-256-cbc -K $AES_KEY -iv a0a1a2a3a4a5a6a7a8a9aaabacadaeaf -nopad
//   printf $TOKEN | xxd -r -p |
//       openssl enc -aes-256-cbc -K $AES_KEY -iv b0b1b2b3b4b5b6b7b8b9babbbcbdbebf -nopad
//   printf $MESSAGE | xxd -r -p | openssl dgst -sha256 -mac HMAC -macopt hexkey:$TOKEN
//
// Only once these hold is the protocol checked against the simulated key, which has its own
// implementation of the key's side.

#include "ctap/pin_protocol_two.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "ctap/failure_text.h"
#include "ctap/pin_protocol.h"
#include "ctap/pin_protocol_choice.h"
#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "transport/hid_device_list.h"

namespace tolvane::ctap {
namespace {

using Bytes = std::vector<uint8_t>;

// Z, the shared x-coordinate: (7i + 3) mod 256 for i = 0..31.
const Bytes kSharedX = {0x03, 0x0a, 0x11, 0x18, 0x1f, 0x26, 0x2d, 0x34, 0x3b, 0x42, 0x49,
                        0x50, 0x57, 0x5e, 0x65, 0x6c, 0x73, 0x7a, 0x81, 0x88, 0x8f, 0x96,
                        0x9d, 0xa4, 0xab, 0xb2, 0xb9, 0xc0, 0xc7, 0xce, 0xd5, 0xdc};
// HKDF-SHA-256(salt 32 zero bytes, Z, "CTAP2 HMAC key"), 32 bytes.
const Bytes kHmacKey = {0x30, 0xe4, 0xc8, 0x3e, 0x1e, 0x78, 0x28, 0xcc, 0xf9, 0xe8, 0xf7,
                        0x2e, 0x44, 0x81, 0xae, 0xa0, 0xa5, 0xd6, 0x02, 0x88, 0x28, 0x50,
                        0x4c, 0x53, 0xe1, 0xae, 0x1f, 0x94, 0x16, 0xb6, 0xf2, 0x9c};
// HKDF-SHA-256(salt 32 zero bytes, Z, "CTAP2 AES key"), 32 bytes.
const Bytes kAesKey = {0x02, 0xbb, 0x7c, 0x40, 0xdb, 0x9c, 0x8a, 0xdc, 0x87, 0x2a, 0x7d,
                       0x2f, 0xe7, 0x30, 0x8a, 0x07, 0xad, 0x82, 0x50, 0x82, 0xe8, 0x7f,
                       0xb8, 0xf4, 0x58, 0x14, 0x70, 0x7f, 0xd6, 0xef, 0xa2, 0x52};
// LEFT(SHA-256("123456"), 16): the half of the PIN hash that is sent.
const Bytes kPinHashLeft = {0x8d, 0x96, 0x9e, 0xef, 0x6e, 0xca, 0xd3, 0xc2,
                            0x9a, 0x3a, 0x62, 0x92, 0x80, 0xe6, 0x86, 0xcf};
const Bytes kPinHashIv = {0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7,
                          0xa8, 0xa9, 0xaa, 0xab, 0xac, 0xad, 0xae, 0xaf};
// AES-256-CBC(kAesKey, kPinHashIv, kPinHashLeft).
const Bytes kPinHashCiphertext = {0xdd, 0x01, 0xbd, 0x00, 0xfd, 0x21, 0x14, 0x8c,
                                  0x82, 0xba, 0x22, 0x57, 0xaf, 0x3d, 0x24, 0xea};
// A token: 0x40 + i for i = 0..31.
const Bytes kToken = {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a,
                      0x4b, 0x4c, 0x4d, 0x4e, 0x4f, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55,
                      0x56, 0x57, 0x58, 0x59, 0x5a, 0x5b, 0x5c, 0x5d, 0x5e, 0x5f};
const Bytes kTokenIv = {0xb0, 0xb1, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7,
                        0xb8, 0xb9, 0xba, 0xbb, 0xbc, 0xbd, 0xbe, 0xbf};
// AES-256-CBC(kAesKey, kTokenIv, kToken).
const Bytes kTokenCiphertext = {0x76, 0xe3, 0xd5, 0x5c, 0x7a, 0x0f, 0x7f, 0x7a, 0xf1, 0x17, 0x8e,
                                0x4b, 0x28, 0xaa, 0x64, 0xb8, 0x94, 0xd0, 0xf1, 0xb8, 0x30, 0x60,
                                0x1f, 0x79, 0x1a, 0x90, 0x8f, 0x42, 0x69, 0x75, 0x5f, 0x66};
// A message (a clientDataHash): i for i = 0..31.
const Bytes kMessage = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a,
                        0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
                        0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f};
// HMAC-SHA-256(kToken, kMessage), all 32 bytes.
const Bytes kMac = {0x8d, 0xca, 0xa3, 0xc5, 0x07, 0x5c, 0x39, 0xd7, 0x95, 0x19, 0x48,
                    0xc3, 0xdf, 0xcd, 0x80, 0x7f, 0x9a, 0x3b, 0x97, 0x38, 0xd2, 0x63,
                    0x84, 0x6e, 0x74, 0x43, 0x33, 0x7f, 0x2e, 0x31, 0x6d, 0x03};

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Of(const base::SecureBuffer& buffer) {
  return Bytes(buffer.span().begin(), buffer.span().end());
}

// The shared secret of the vectors, as the KDF must have made it.
const base::Failure kUnreadable =
    base::MakeFailure(base::FailureKind::kMalformed, 0, kPinTokenUnreadableText);

base::SecureBuffer VectorSecret() {
  return base::SecureBuffer(Cat({kHmacKey, kAesKey}));
}

TEST(PinProtocolTwoVectorsTest, KdfGivesTheHmacKeyThenTheAesKey) {
  base::SecureBuffer secret;
  ASSERT_EQ(PinProtocolTwo::Kdf(kSharedX, &secret), 0);
  EXPECT_EQ(Of(secret), Cat({kHmacKey, kAesKey}));
}

TEST(PinProtocolTwoVectorsTest, EncryptionPutsTheIvBeforeTheCiphertext) {
  base::SecureBuffer out;
  ASSERT_EQ(PinProtocolTwo::EncryptWithIv(VectorSecret(), kPinHashIv, kPinHashLeft, &out), 0);
  EXPECT_EQ(Of(out), Cat({kPinHashIv, kPinHashCiphertext}));
}

TEST(PinProtocolTwoVectorsTest, TheTokenIsDecryptedWithTheIvItCameWith) {
  base::SecureBuffer token;
  ASSERT_TRUE(PinProtocolTwo()
                  .DecryptToken(VectorSecret(), Cat({kTokenIv, kTokenCiphertext}), &token)
                  .ok());
  EXPECT_EQ(Of(token), kToken);
}

TEST(PinProtocolTwoVectorsTest, AuthenticateIsTheWholeHmac) {
  EXPECT_EQ(PinProtocolTwo().Authenticate(base::SecureBuffer(kToken), kMessage), kMac);
  // A longer key (the shared secret) authenticates with its first 32 bytes.
  EXPECT_EQ(PinProtocolTwo().Authenticate(base::SecureBuffer(Cat({kToken, kAesKey})), kMessage),
            kMac);
}

TEST(PinProtocolTwoVectorsTest, EncryptedPinHashesAreFreshEachTime) {
  base::SecureBuffer pinHash(Cat({kPinHashLeft, kPinHashLeft}));
  base::SecureBuffer first;
  base::SecureBuffer second;
  ASSERT_TRUE(PinProtocolTwo().EncryptPinHash(VectorSecret(), pinHash, &first).ok());
  ASSERT_TRUE(PinProtocolTwo().EncryptPinHash(VectorSecret(), pinHash, &second).ok());
  ASSERT_EQ(first.size(), 32u);
  EXPECT_NE(Of(first), Of(second)) << "the IV must be random";
  // Each decrypts, with its own IV, to the half of the PIN hash.
  base::SecureBuffer plain;
  ASSERT_TRUE(PinProtocolTwo().DecryptToken(VectorSecret(), first.span(), &plain).ok());
  EXPECT_EQ(Of(plain), kPinHashLeft);
}

TEST(PinProtocolTwoVectorsTest, CiphertextsThatCannotHoldATokenAreUnreadable) {
  const struct {
    const char* name;
    Bytes encrypted;
  } kCases[] = {
      {"empty", {}},
      {"an IV alone", kTokenIv},
      {"a partial block", Cat({kTokenIv, Bytes(20, 0x11)})},
      {"longer than 64 bytes", Cat({kTokenIv, Bytes(80, 0x11)})},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    base::SecureBuffer token(Bytes(4, 0xEE));
    EXPECT_EQ(PinProtocolTwo().DecryptToken(VectorSecret(), c.encrypted, &token).failure(),
              kUnreadable);
    EXPECT_TRUE(token.empty());
  }
  // A protocol one secret is no protocol two secret.
  base::SecureBuffer token;
  EXPECT_EQ(
      PinProtocolTwo()
          .DecryptToken(base::SecureBuffer(kAesKey), Cat({kTokenIv, kTokenCiphertext}), &token)
          .failure(),
      kUnreadable);
}

TEST(ChoosePinUvAuthProtocolTest, TheKeysFirstProtocolWeSpeakElseOne) {
  const struct {
    std::vector<uint32_t> offered;
    uint32_t chosen;
  } kCases[] = {
      {{2, 1}, 2}, {{1, 2}, 1}, {{2}, 2}, {{1}, 1}, {{}, 1}, {{3, 2}, 2}, {{7}, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.offered));
    EXPECT_EQ(ChoosePinUvAuthProtocol(c.offered)->Number(), c.chosen);
  }
}

// --- against the simulated key, once the vectors hold ------------------------------------------

class ProtocolTwoKeyTest : public ::testing::Test {
 protected:
  void Attach(simkey::SimKeyConfig config) {
    key = std::make_shared<simkey::SimulatedKey>(std::move(config));
    session.SetPort(key);
    session.SetTransportReady(true);
    transport::EnumerateDevices(session);
    ASSERT_EQ(transport::SelectDevice(session, 0, 0), transport::Selection::kSelected);
  }
  // The clientPIN subcommands the key received, in order.
  std::vector<uint8_t> SubCommands() const {
    std::vector<uint8_t> sent;
    for (const auto& request : key->Requests()) {
      if (request.command == 0x90 && request.payload.size() > 5 && request.payload[0] == 0x06) {
        sent.push_back(request.payload[5]);
      }
    }
    return sent;
  }

  transport::HidDeviceList session;
  std::shared_ptr<simkey::SimulatedKey> key;
  const base::SecureBuffer pin{Bytes{'1', '2', '3', '4', '5', '6'}};
  const TokenScope scope{kPermissionMakeCredential, "quorlen"};
};

TEST_F(ProtocolTwoKeyTest, HostAndKeyAgreeOnTheTokenByPin) {
  Attach(simkey::ProtocolTwoOnlyProfile());
  for (const TokenScope* asked : {static_cast<const TokenScope*>(nullptr), &scope}) {
    SCOPED_TRACE(asked == nullptr ? "getPINToken" : "with permissions");
    key->ClearRecords();
    const base::Result<base::SecureBuffer> token =
        GetPinToken(session.session(), pin, PinProtocolTwo(), asked);
    ASSERT_TRUE(token.ok());
    EXPECT_EQ(Of(*token), Of(key->PinTokenForTest()));
    EXPECT_EQ(SubCommands(), (Bytes{0x02, static_cast<uint8_t>(asked == nullptr ? 0x05 : 0x09)}));
  }
}

TEST_F(ProtocolTwoKeyTest, AWrongPinAndProtocolOneAreRefused) {
  Attach(simkey::ProtocolTwoOnlyProfile());
  const base::SecureBuffer wrong(Bytes{'6', '5', '4', '3', '2', '1'});
  EXPECT_EQ(GetPinToken(session.session(), wrong, PinProtocolTwo(), &scope).failure(),
            base::MakeFailure(base::FailureKind::kCtapStatus, 0x31));
  // The key lists protocol two alone: protocol one is an invalid parameter.
  EXPECT_EQ(GetPinToken(session.session(), pin, PinProtocolOne(), &scope).failure(),
            base::MakeFailure(base::FailureKind::kCtapStatus, 0x02));
  const base::Result<uint32_t> retries = GetPinRetries(session.session(), PinProtocolTwo());
  ASSERT_TRUE(retries.ok());
  EXPECT_EQ(*retries, 7u);
}

TEST_F(ProtocolTwoKeyTest, AFingerprintGivesATokenOrTheKeysRefusal) {
  const struct {
    const char* name;
    uint8_t refusal;
  } kCases[] = {{"matched", 0x00}, {"UV_INVALID", 0x3F}, {"OPERATION_DENIED", 0x27}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    simkey::SimKeyConfig config = simkey::ProtocolTwoOnlyProfile();
    config.fingerprint = simkey::SimFingerprint{0, c.refusal};
    Attach(std::move(config));
    const base::Result<base::SecureBuffer> token =
        GetPinUvAuthTokenUsingUv(session.session(), PinProtocolTwo(), scope);
    EXPECT_EQ(SubCommands(), (Bytes{0x02, 0x06}));
    if (c.refusal == 0) {
      ASSERT_TRUE(token.ok());
      EXPECT_EQ(Of(*token), Of(key->PinTokenForTest()));
    } else {
      ASSERT_FALSE(token.ok());
      EXPECT_EQ(token.failure(), base::MakeFailure(base::FailureKind::kCtapStatus, c.refusal));
    }
  }
}

}  // namespace
}  // namespace tolvane::ctap
