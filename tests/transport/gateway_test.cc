#include "transport/gateway.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "transport/key_fixture.h"

namespace tolvane::transport::testing {
namespace {

constexpr uint8_t kFiller = 0xCC;

class GatewayTest : public KeyFixture {
 protected:
  // The key answers with `payload` under the request's command, or with a CTAPHID error frame.
  void KeyAnswers(std::vector<uint8_t> payload) { key->AnswerWith(std::move(payload)); }
  void KeyAnswersError(uint8_t code) {
    key->respond = [this, code](const FakeCtapHidKey::Request&) {
      return Frame(key->channel, 0xBF, std::vector<uint8_t>{code});
    };
  }
};

// --- SendVendorMessage ---

struct VendorCase {
  std::string name;
  std::vector<uint8_t> answer;  // empty: a CTAPHID error frame
  bool giveBuffer;
  std::optional<size_t> capacity;  // none: no length pointer
  uint16_t result;
  std::optional<size_t> length;  // expected length out
  std::vector<uint8_t> copied;   // expected start of the buffer
};

class VendorMessageTest : public GatewayTest, public ::testing::WithParamInterface<VendorCase> {};

TEST_P(VendorMessageTest, ReturnsStatusWordAndDataWithoutIt) {
  const VendorCase& c = GetParam();
  if (c.answer.empty()) {
    KeyAnswersError(0x06);
  } else {
    KeyAnswers(c.answer);
  }
  std::vector<uint8_t> buffer(8, kFiller);
  size_t length = c.capacity.value_or(0);
  const uint16_t result =
      SendVendorMessage(list().session(), std::vector<uint8_t>{0x00, 0xA4, 0x04, 0x00},
                        c.giveBuffer ? buffer.data() : nullptr, c.capacity ? &length : nullptr);
  EXPECT_EQ(result, c.result);
  if (c.length) {
    EXPECT_EQ(length, *c.length);
  }
  std::vector<uint8_t> expected = c.copied;
  expected.resize(buffer.size(), kFiller);
  EXPECT_EQ(buffer, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, VendorMessageTest,
    ::testing::Values(
        VendorCase{"DataAndStatus", {1, 2, 3, 0x90, 0x00}, true, 3, 0x9000, 3, {1, 2, 3}},
        VendorCase{"StatusWordOnly", {0x6A, 0x82}, true, 8, 0x6A82, 0, {}},
        VendorCase{"DataLargerThanCapacity", {1, 2, 3, 0x90, 0x00}, true, 2, GatewayFailure, 3, {}},
        VendorCase{
            "NoLengthGiven", {1, 2, 3, 0x63, 0xC2}, true, std::nullopt, 0x63C2, std::nullopt, {}},
        VendorCase{"LengthButNoBuffer", {1, 2, 3, 0x90, 0x00}, false, 0, 0x9000, 3, {}},
        VendorCase{"CtapHidErrorHasNoStatusWord", {}, true, 8, GatewayFailure, 0, {}}),
    [](const auto& tc) { return tc.param.name; });

TEST_F(GatewayTest, VendorMessageUsesTheCommandGiven) {
  KeyAnswers({0x90, 0x00});
  size_t length = 0;
  EXPECT_EQ(SendVendorMessage(list().session(), std::vector<uint8_t>{0x01}, nullptr, &length),
            0x9000);
  EXPECT_EQ(SendVendorMessage(list().session(), std::vector<uint8_t>{0x02}, nullptr, &length, 0x90),
            0x9000);
  ASSERT_EQ(key->requests.size(), 2u);
  EXPECT_EQ(key->requests[0].command, 0x83);
  EXPECT_EQ(key->requests[1].command, 0x90);
  EXPECT_EQ(key->requests[1].message, std::vector<uint8_t>{0x02});
}

TEST_F(GatewayTest, VendorMessageOnFailedExchangeLeavesLengthAlone) {
  port->Remove();
  size_t length = 5;
  EXPECT_EQ(SendVendorMessage(list().session(), std::vector<uint8_t>{0x01}, nullptr, &length),
            GatewayFailure);
  EXPECT_EQ(length, 5u);
}

// --- SendCborCommand ---

struct CborCase {
  std::string name;
  std::vector<uint8_t> answer;  // empty: a CTAPHID error frame with code 0x06
  bool giveLength;
  size_t capacity;
  uint16_t result;
  size_t length;                // expected length out (the capacity when untouched)
  std::vector<uint8_t> copied;  // expected start of the buffer
};

class CborCommandTest : public GatewayTest, public ::testing::WithParamInterface<CborCase> {};

TEST_P(CborCommandTest, ReturnsStatusAndCopiesPayloadThatFits) {
  const CborCase& c = GetParam();
  if (c.answer.empty()) {
    KeyAnswersError(0x06);
  } else {
    KeyAnswers(c.answer);
  }
  std::vector<uint8_t> buffer(8, kFiller);
  size_t length = c.capacity;
  const uint16_t result = SendCborCommand(list().session(), std::vector<uint8_t>{0x04},
                                          buffer.data(), c.giveLength ? &length : nullptr);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(length, c.length);
  std::vector<uint8_t> expected = c.copied;
  expected.resize(buffer.size(), kFiller);
  EXPECT_EQ(buffer, expected);
  // Every case reaches the key: the capacity is judged after the exchange.
  ASSERT_EQ(key->requests.size(), 1u);
  EXPECT_EQ(key->requests[0].command, 0x90);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CborCommandTest,
    ::testing::Values(
        CborCase{"PayloadFits", {0x00, 0xA1, 0x01, 0x02}, true, 3, 0x00, 3, {0xA1, 0x01, 0x02}},
        CborCase{"StatusOnlyLeavesBufferAndLength", {0x00}, true, 8, 0x00, 8, {}},
        CborCase{
            "PayloadLargerThanCapacityIsNotCopied", {0x00, 0xA1, 0x01, 0x02}, true, 2, 0x00, 2, {}},
        CborCase{"KeyRefusal", {0x31}, true, 8, 0x31, 8, {}},
        CborCase{"CtapHidErrorCodeIsTheStatus", {}, true, 8, 0x06, 8, {}},
        CborCase{"ZeroCapacity", {0x00, 0xA0}, true, 0, GatewayNoBuffer, 0, {}},
        CborCase{"NoLength", {0x00, 0xA0}, false, 0, GatewayNoBuffer, 0, {}}),
    [](const auto& tc) { return tc.param.name; });

// --- SendCborCommandInto ---

struct CborIntoCase {
  std::string name;
  std::vector<uint8_t> answer;  // empty: a CTAPHID error frame with code 0x06
  size_t capacity;
  uint16_t result;
  size_t length;
  std::vector<uint8_t> copied;  // the whole buffer afterwards
};

class CborCommandIntoTest : public GatewayTest,
                            public ::testing::WithParamInterface<CborIntoCase> {};

// The buffer starts full of an earlier answer: whatever this one is, none of that is left.
TEST_P(CborCommandIntoTest, ClearsTheBufferAndRefusesWhatDoesNotFit) {
  const CborIntoCase& c = GetParam();
  if (c.answer.empty()) {
    KeyAnswersError(0x06);
  } else {
    KeyAnswers(c.answer);
  }
  std::vector<uint8_t> buffer(c.capacity, kFiller);
  size_t length = 99;
  EXPECT_EQ(SendCborCommandInto(list().session(), std::vector<uint8_t>{0x06}, buffer, &length),
            c.result);
  EXPECT_EQ(length, c.length);
  EXPECT_EQ(buffer, c.copied);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CborCommandIntoTest,
    ::testing::Values(
        CborIntoCase{"PayloadFits", {0x00, 0xA1, 0x01, 0x02}, 4, 0x00, 3, {0xA1, 0x01, 0x02, 0}},
        CborIntoCase{"PayloadFillsTheBuffer", {0x00, 0xA1, 0x01, 0x02}, 3, 0x00, 3, {0xA1, 1, 2}},
        CborIntoCase{
            "OneByteTooManyIsAFailure", {0x00, 0xA1, 0x01, 0x02}, 2, GatewayFailure, 0, {0, 0}},
        CborIntoCase{"StatusOnly", {0x00}, 3, 0x00, 0, {0, 0, 0}},
        CborIntoCase{"KeyRefusal", {0x31}, 3, 0x31, 0, {0, 0, 0}},
        CborIntoCase{"CtapHidErrorCodeIsTheStatus", {}, 3, 0x06, 0, {0, 0, 0}}),
    [](const auto& tc) { return tc.param.name; });

TEST_F(GatewayTest, CborCommandIntoClearsTheBufferWhenTheExchangeFails) {
  port->Remove();
  std::vector<uint8_t> buffer(4, kFiller);
  size_t length = 4;
  EXPECT_EQ(SendCborCommandInto(list().session(), std::vector<uint8_t>{0x04}, buffer, &length),
            GatewayFailure);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(buffer, std::vector<uint8_t>(4, 0));
}

TEST_F(GatewayTest, CborCommandOnFailedExchangeFails) {
  port->Remove();
  std::vector<uint8_t> buffer(8);
  size_t length = buffer.size();
  EXPECT_EQ(SendCborCommand(list().session(), std::vector<uint8_t>{0x04}, buffer.data(), &length),
            GatewayFailure);
}

TEST_F(GatewayTest, NothingReachesTheKeyBeforeTransportIsReady) {
  list().TransportReady = false;
  KeyAnswers({0x00, 0x90, 0x00});
  std::vector<uint8_t> buffer(8);
  size_t length = buffer.size();
  EXPECT_EQ(SendCborCommand(list().session(), std::vector<uint8_t>{0x04}, buffer.data(), &length),
            GatewayFailure);
  EXPECT_EQ(SendVendorMessage(list().session(), std::vector<uint8_t>{0x01}, buffer.data(), &length),
            GatewayFailure);
  EXPECT_TRUE(port->writes().empty());
}

TEST_F(GatewayTest, LargestAnswerTheBufferHoldsGetsThrough) {
  std::vector<uint8_t> answer = Pattern(kGatewayBufferSize - 2);
  answer.push_back(0x90);
  answer.push_back(0x00);
  KeyAnswers(answer);
  std::vector<uint8_t> buffer(kGatewayBufferSize - 2);
  size_t length = buffer.size();
  ASSERT_EQ(SendVendorMessage(list().session(), std::vector<uint8_t>{0x01}, buffer.data(), &length),
            0x9000);
  EXPECT_EQ(buffer, Pattern(kGatewayBufferSize - 2));

  answer.insert(answer.begin(), 0x00);  // one byte over the gateway's buffer
  KeyAnswers(answer);
  EXPECT_EQ(SendVendorMessage(list().session(), std::vector<uint8_t>{0x01}, buffer.data(), &length),
            GatewayFailure);
}

}  // namespace
}  // namespace tolvane::transport::testing
