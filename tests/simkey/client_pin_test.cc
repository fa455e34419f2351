// PIN protocol one against an independent host computation.

#include <gtest/gtest.h>

#include "simkey/pin_client.h"
#include "simkey/simulated_key.h"

namespace tolvane::simkey {
namespace {

using testing::GetPinToken;
using testing::PinResult;
using testing::SimHost;

class ClientPinTest : public ::testing::Test {
 protected:
  // Each test starts with one INIT, and every exchange in the test reuses the channel it
  // allocates. An ASSERT failure here stops the test before its body runs.
  void SetUp() override {
    std::optional<Channel> channel = host_.Init();
    ASSERT_TRUE(channel.has_value());
    channel_ = *channel;
  }

  SimulatedKey key_;
  // host_ is built from key_, so key_ must stay declared above it; members are constructed in
  // declaration order.
  SimHost host_{key_};
  Channel channel_{};
};

TEST_F(ClientPinTest, RightPinYieldsTheKeysToken) {
  // The config is changed before each GetPinToken, so the key gives a token of the length under
  // test: first 32 bytes, then 16.
  for (size_t length : {size_t{32}, size_t{16}}) {
    SCOPED_TRACE(length);
    key_.UpdateConfig([&](SimKeyConfig& c) { c.pinTokenLength = length; });
    const PinResult result = GetPinToken(host_, channel_, "123456");
    ASSERT_EQ(result.status, 0x00);
    EXPECT_EQ(result.token.size(), length);
    // This reads the key's own copy of the token, so the comparison below checks what the host
    // decrypted against what the key holds.
    const base::SecureBuffer token = key_.PinTokenForTest();
    EXPECT_TRUE(std::equal(result.token.begin(), result.token.end(), token.span().begin(),
                           token.span().end()));
    // If the encrypted and decrypted tokens differ, the host really decrypted the token rather
    // than receiving it in the clear.
    EXPECT_NE(result.encryptedToken, result.token);
  }
}

TEST_F(ClientPinTest, KeyAgreementIsACoseKeyOnP256) {
  // This builds the request bytes by hand instead of calling GetPinToken, so the key's answer can
  // be compared byte for byte.
  std::optional<testing::HostMessage> answer =
      host_.Exchange(channel_, 0x90, std::vector<uint8_t>{0x06, 0xA2, 0x01, 0x01, 0x02, 0x02});
  ASSERT_TRUE(answer.has_value());
  ASSERT_GE(answer->payload.size(), 12u);
  // 00 A1 01 A5 01 02 03 38 18 20 01 21 58 20 ...
  const std::vector<uint8_t> head{0x00, 0xA1, 0x01, 0xA5, 0x01, 0x02, 0x03,
                                  0x38, 0x18, 0x20, 0x01, 0x21, 0x58, 0x20};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), answer->payload.begin()));
  // The expected total is the 14 fixed bytes plus 32, 3 and 32 more: 14 + 67 = 81 bytes.
  EXPECT_EQ(answer->payload.size(), head.size() + 32 + 3 + 32);
}

TEST_F(ClientPinTest, WrongPinsCountDownToBlocked) {
  // With two retries, the first wrong PIN leaves one (checked below). The second wrong PIN gives
  // the status that the right PIN then also gets.
  key_.UpdateConfig([](SimKeyConfig& c) { c.pinRetries = 2; });
  EXPECT_EQ(GetPinToken(host_, channel_, "654321").status, 0x31);
  EXPECT_EQ(key_.Config().pinRetries, 1);
  EXPECT_EQ(GetPinToken(host_, channel_, "000000").status, 0x32);
  // Blocked: even the right PIN is refused.
  EXPECT_EQ(GetPinToken(host_, channel_, "123456").status, 0x32);
  // The key holds no token after these refusals, so none of the three calls produced one.
  EXPECT_TRUE(key_.PinTokenForTest().empty());
}

TEST_F(ClientPinTest, RightPinRestoresTheRetries) {
  key_.UpdateConfig([](SimKeyConfig& c) { c.pinRetries = 3; });
  // "1234" is not the key's PIN, so it costs one retry. The right PIN after it sets the count back
  // to maxPinRetries, not to the value it had before.
  EXPECT_EQ(GetPinToken(host_, channel_, "1234").status, 0x31);
  EXPECT_EQ(GetPinToken(host_, channel_, "123456").status, 0x00);
  EXPECT_EQ(key_.Config().pinRetries, key_.Config().maxPinRetries);
}

TEST_F(ClientPinTest, NoPinSet) {
  key_.UpdateConfig([](SimKeyConfig& c) { c.pinSet = false; });
  EXPECT_EQ(GetPinToken(host_, channel_, "123456").status, 0x35);
}

TEST_F(ClientPinTest, MalformedRequestsAreRefused) {
  struct Case {
    const char* name;
    std::vector<uint8_t> request;
    uint8_t status;
  };
  // Each case is a raw request and the single status byte the key must answer with.
  const Case cases[] = {
      {"not a map", {0x06, 0x01}, 0x12},
      {"no subcommand", {0x06, 0xA1, 0x01, 0x01}, 0x14},
      {"protocol two", {0x06, 0xA2, 0x01, 0x03, 0x02, 0x02}, 0x02},
      {"unknown subcommand", {0x06, 0xA2, 0x01, 0x01, 0x02, 0x0B}, 0x3E},
      {"getPINToken without key", {0x06, 0xA2, 0x01, 0x01, 0x02, 0x05}, 0x14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Exchange sends the bytes exactly as given, so malformed requests reach the key without the
    // client library changing them.
    std::optional<testing::HostMessage> answer = host_.Exchange(channel_, 0x90, c.request);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->payload, std::vector<uint8_t>{c.status});
  }
}

}  // namespace
}  // namespace tolvane::simkey
