// What the tool's other tests do not reach in the crypto layer: ECDH refusing peer points it
// cannot use and leaving no shared value behind, our own ECDSA signatures with every length of r
// and s through the strict DER reading, and AES-CBC refusing sizes it would overrun. The PIN,
// attestation and hostile-key tests cover the rest.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/secure_buffer.h"
#include "crypto/aes_cbc.h"
#include "crypto/drbg.h"
#include "crypto/p256.h"

namespace tolvane::crypto {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kTestPersonalisation[] = {'c', 'r', 'y', 'p', 't', 'o', '-', 't', 'e', 's', 't'};

Bytes FromHex(std::string_view hex) {
  Bytes bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// A generator is seeded at its first use, whichever call that is; two of them, made alike, give
// different bytes.
TEST(Drbg, GivesBytesFromWhicheverCallComesFirst) {
  Drbg byFill(kTestPersonalisation);
  Drbg byRandom(kTestPersonalisation);
  Bytes first(32);
  Bytes second(32);
  ASSERT_TRUE(byFill.Fill(first));
  ASSERT_EQ(Drbg::Random(&byRandom, second.data(), second.size()), 0);
  EXPECT_NE(first, second);
  EXPECT_NE(first, Bytes(32));
  EXPECT_TRUE(byFill.ok());
  EXPECT_TRUE(byRandom.ok());
}

class P256Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rng_.ok());
    ASSERT_EQ(GenerateKeyPair(rng_, &key_), 0);
  }

  static std::span<const uint8_t> X(const EcKeyPair& key) {
    return std::span(key.publicKey).subspan(1, kP256CoordinateSize);
  }
  static std::span<const uint8_t> Y(const EcKeyPair& key) {
    return std::span(key.publicKey).subspan(1 + kP256CoordinateSize);
  }

  Drbg rng_{kTestPersonalisation};
  EcKeyPair key_;
};

TEST_F(P256Test, EcdhAgreesBothWaysAndRefusesPeerPointsItCannotUse) {
  EcKeyPair peer;
  ASSERT_EQ(GenerateKeyPair(rng_, &peer), 0);
  base::SecureBuffer ours;
  base::SecureBuffer theirs;
  ASSERT_EQ(EcdhSharedX(key_, X(peer), Y(peer), rng_, &ours), 0);
  ASSERT_EQ(EcdhSharedX(peer, X(key_), Y(key_), rng_, &theirs), 0);
  EXPECT_EQ(ours.size(), kP256CoordinateSize);
  EXPECT_TRUE(std::ranges::equal(ours.span(), theirs.span()));

  const Bytes x(X(peer).begin(), X(peer).end());
  const Bytes y(Y(peer).begin(), Y(peer).end());
  Bytes otherY = y;
  otherY.back() ^= 1;
  Bytes longY = y;
  longY.push_back(0x00);
  const Bytes fieldPrime =
      FromHex("ffffffff00000001000000000000000000000000ffffffffffffffffffffffff");
  const struct {
    const char* name;
    Bytes x;
    Bytes y;
  } kCases[] = {
      {"y changed in one bit: off the curve", x, otherY},
      {"(0, 0), as some encode the point at infinity", Bytes(32, 0), Bytes(32, 0)},
      {"x equal to the field prime", fieldPrime, y},
      {"31-byte x", Bytes(x.begin() + 1, x.end()), y},
      {"33-byte y", x, longY},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    base::SecureBuffer shared(kP256CoordinateSize);  // must not keep a value from before
    EXPECT_NE(EcdhSharedX(key_, c.x, c.y, rng_, &shared), 0);
    EXPECT_TRUE(shared.empty());
  }
}

// r and s take 33 bytes when their top bit is set, usually 32 otherwise, and 31 or fewer about
// once in 512 signatures. Every form has to come out as minimal DER, which the strict reading
// takes and no other.
TEST_F(P256Test, SignaturesOfEveryLengthOfRAndSVerify) {
  const Bytes message(69, 0x5C);
  Bytes tampered = message;
  tampered[10] ^= 0x01;
  // ('r' or 's', content length), with 31 standing for 31 or fewer.
  std::set<std::pair<char, size_t>> seen;
  const auto form = [](char name, size_t length) {
    return std::pair<char, size_t>(name, std::max<size_t>(length, 31));
  };
  for (int attempt = 0; attempt < 8192 && seen.size() < 6; ++attempt) {
    Bytes der;
    ASSERT_EQ(SignEcdsaDer(key_, message, rng_, &der), 0);
    ASSERT_GE(der.size(), 8u);
    const size_t rLength = der[3];
    ASSERT_LT(4 + rLength + 1, der.size());
    const size_t sLength = der[4 + rLength + 1];
    const bool newR = seen.insert(form('r', rLength)).second;
    const bool newS = seen.insert(form('s', sLength)).second;
    if (!newR && !newS) continue;
    SCOPED_TRACE(::testing::Message() << "r of " << rLength << " bytes, s of " << sLength);
    EXPECT_EQ(VerifyEcdsaDer(key_.publicKey, message, der), 0);
    EXPECT_NE(VerifyEcdsaDer(key_.publicKey, tampered, der), 0);
  }
  const std::set<std::pair<char, size_t>> kAllForms = {{'r', 31}, {'r', 32}, {'r', 33},
                                                       {'s', 31}, {'s', 32}, {'s', 33}};
  EXPECT_EQ(seen, kAllForms);
}

TEST(AesCbcTest, RefusesKeysAndLengthsItCannotUse) {
  const struct {
    const char* name;
    size_t keySize;
    size_t inSize;
    size_t outSize;
  } kCases[] = {
      {"128-bit key", 16, 16, 16},
      {"partial block", 32, 20, 32},
      {"output shorter than the input", 32, 32, 16},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Bytes key(c.keySize, 0x11);
    const Bytes in(c.inSize, 0x22);
    Bytes out(c.outSize);
    EXPECT_NE(AesCbcEncrypt(key, in, out), 0);
    EXPECT_NE(AesCbcDecrypt(key, in, out), 0);
  }
}

}  // namespace
}  // namespace tolvane::crypto
