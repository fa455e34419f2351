/*
 * Checks how SendVendorMessage, SendCborCommand and SendSecretCborCommand each read one key
 * answer. A vendor message takes the last two bytes as an ISO 7816 status word and returns the
 * bytes before them. A CBOR command takes the first byte as a status, fails on any nonzero one and
 * returns the rest. Every call is turned into an Outcome so success and failure can be compared
 * with == against one expected value. The fixture's fake key answers every complete request the
 * same way, and a test can also pull the key out with port->Remove() or clear transport readiness
 * first.
 */
#include "transport/gateway.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transport/key_fixture.h"

namespace tolvane::transport::testing {
namespace {

using base::FailureKind;

class GatewayTest : public KeyFixture {
 protected:
  // The key answers with `payload` under the request's command, or with a CTAPHID error frame.
  void KeyAnswers(std::vector<uint8_t> payload) { key->AnswerWith(std::move(payload)); }
  // Replaces the key's answer with a one-byte CTAPHID error frame carrying `code`, sent on the
  // channel the key last allocated.
  void KeyAnswersError(uint8_t code) {
    key->respond = [this, code](const FakeCtapHidKey::Request&) {
      return Frame(key->channel, 0xBF, std::vector<uint8_t>{code});
    };
  }
};

// What a call came to: the data (or payload) and status word, or the failure's kind and code.
struct Outcome {
  bool ok = false;
  std::vector<uint8_t> data;
  uint16_t status = 0;
  // Answered fills kind with this same default and code with 0, so two successful Outcomes are
  // equal exactly when their data and status match.
  FailureKind kind = FailureKind::kMalformed;
  int64_t code = 0;
  bool operator==(const Outcome&) const = default;
};

// googletest prints an Outcome through this in a failed EXPECT_EQ, rather than as raw object
// bytes.
void PrintTo(const Outcome& o, std::ostream* os) {
  *os << (o.ok ? "ok " : "failure ") << o.data.size() << " bytes, status " << o.status << ", kind "
      << static_cast<int>(o.kind) << ", code " << o.code;
}

Outcome Answered(std::vector<uint8_t> data, uint16_t status = 0) {
  return {true, std::move(data), status, FailureKind::kMalformed, 0};
}
Outcome Failed(FailureKind kind, int64_t code = 0) {
  return {false, {}, 0, kind, code};
}

// Only meaningful for a failed Result; every caller checks the result before it gets here.
template <typename T>
Outcome FailureOf(const base::Result<T>& result) {
  return Failed(result.failure().kind, result.failure().code);
}

// Sends a four-byte message. With the default command the key records it as 0x83 (see
// VendorMessageUsesTheCommandGiven).
Outcome Vendor(KeySession& session, uint8_t command = protocol::kCtapHidMsg) {
  const base::Result<VendorAnswer> answer =
      SendVendorMessage(session, std::vector<uint8_t>{0x00, 0xA4, 0x04, 0x00}, command);
  return answer ? Answered(answer->data, answer->status) : FailureOf(answer);
}

Outcome Cbor(KeySession& session) {
  const base::Result<std::vector<uint8_t>> payload =
      SendCborCommand(session, std::vector<uint8_t>{0x04});
  return payload ? Answered(*payload) : FailureOf(payload);
}

// The SecureBuffer's bytes are copied into a plain vector, so a secret answer compares just like
// Cbor's.
Outcome SecretCbor(KeySession& session) {
  const base::Result<base::SecureBuffer> payload =
      SendSecretCborCommand(session, std::vector<uint8_t>{0x06});
  if (!payload) return FailureOf(payload);
  return Answered({payload->data(), payload->data() + payload->size()});
}

struct Case {
  std::string name;
  std::vector<uint8_t> answer;  // empty: a CTAPHID error frame with code 0x06
  Outcome vendor;               // SendVendorMessage
  Outcome cbor;                 // SendCborCommand and SendSecretCborCommand
};

class GatewayAnswerTest : public GatewayTest, public ::testing::WithParamInterface<Case> {
 protected:
  // An empty answer stands for a CTAPHID error frame with code 0x06. For example, CtapHidError
  // makes all three calls fail with kCtapHidError and code 0x06.
  void KeyGives(const Case& c) {
    if (c.answer.empty()) {
      KeyAnswersError(0x06);
    } else {
      KeyAnswers(c.answer);
    }
  }
};

// The three calls run in turn on one session, and the key answers each request with the same
// bytes, so any difference comes from how each call reads them.
TEST_P(GatewayAnswerTest, EachCallReadsTheAnswerItsWay) {
  const Case& c = GetParam();
  KeyGives(c);
  EXPECT_EQ(Vendor(list().session()), c.vendor);
  EXPECT_EQ(Cbor(list().session()), c.cbor);
  EXPECT_EQ(SecretCbor(list().session()), c.cbor);
}

// Example: {0x00, 2, 3, 0x90, 0x00} gives the vendor call data {0, 2, 3} with status 0x9000, and
// gives the CBOR calls {2, 3, 0x90, 0x00} after their zero status byte. {0x6A, 0x82} is a bare
// status word for the vendor call, but for CBOR it is the refusal 0x6A.
INSTANTIATE_TEST_SUITE_P(
    Answers, GatewayAnswerTest,
    ::testing::Values(
        Case{"DataAndStatus",
             {0x00, 2, 3, 0x90, 0x00},
             Answered({0, 2, 3}, 0x9000),
             Answered({2, 3, 0x90, 0x00})},
        Case{"StatusOnly",
             {0x6A, 0x82},
             Answered({}, 0x6A82),
             Failed(FailureKind::kCtapStatus, 0x6A)},
        // A status of 0 alone: an empty payload, but no status word for an ISO 7816 message.
        Case{"OneByte", {0x00}, Failed(FailureKind::kMalformed), Answered({})},
        Case{"KeyRefusal",
             {0x31},
             Failed(FailureKind::kMalformed),
             Failed(FailureKind::kCtapStatus, 0x31)},
        Case{"CtapHidError",
             {},
             Failed(FailureKind::kCtapHidError, 0x06),
             Failed(FailureKind::kCtapHidError, 0x06)}),
    [](const auto& tc) { return tc.param.name; });

// The key records each request's command. The second call's 0x90 reaches it unchanged.
TEST_F(GatewayTest, VendorMessageUsesTheCommandGiven) {
  KeyAnswers({0x90, 0x00});
  EXPECT_EQ(Vendor(list().session()), Answered({}, 0x9000));
  EXPECT_EQ(Vendor(list().session(), 0x90), Answered({}, 0x9000));
  ASSERT_EQ(key->requests.size(), 2u);
  EXPECT_EQ(key->requests[0].command, 0x83);
  EXPECT_EQ(key->requests[1].command, 0x90);
}

// After a first successful exchange, removal turns every later call into kRemoved and is recorded
// in keyResponse().
TEST_F(GatewayTest, AKeyPulledOutReadsAsRemovedForTheRestOfTheJob) {
  KeyAnswers({0x90, 0x00});
  ASSERT_TRUE(Vendor(list().session()).ok);
  port->Remove();
  EXPECT_EQ(Vendor(list().session()), Failed(FailureKind::kRemoved));
  EXPECT_EQ(Cbor(list().session()), Failed(FailureKind::kRemoved));
  EXPECT_EQ(SecretCbor(list().session()), Failed(FailureKind::kRemoved));
  EXPECT_TRUE(list().keyResponse().removed);
}

// Removed before any call, the key never answers INIT, so the failure is kSilent rather than
// kRemoved.
TEST_F(GatewayTest, AKeyGoneBeforeItsChannelNeverAnswered) {
  port->Remove();
  EXPECT_EQ(Vendor(list().session()), Failed(FailureKind::kSilent));
  EXPECT_TRUE(list().keyResponse().unresponsive);
  EXPECT_EQ(Cbor(list().session()), Failed(FailureKind::kSilent));
}

// All three calls fail with kNoKey, and not a single report is written to the port.
TEST_F(GatewayTest, NothingReachesTheKeyBeforeTransportIsReady) {
  list().SetTransportReady(false);
  KeyAnswers({0x00, 0x90, 0x00});
  EXPECT_EQ(Cbor(list().session()), Failed(FailureKind::kNoKey));
  EXPECT_EQ(SecretCbor(list().session()), Failed(FailureKind::kNoKey));
  EXPECT_EQ(Vendor(list().session()), Failed(FailureKind::kNoKey));
  EXPECT_TRUE(port->writes().empty());
}

// The answer is sized as the key sent it: the largest message CTAPHID carries comes through
// whole, with nothing of a buffer of our own in the way.
TEST_F(GatewayTest, TheLargestCtapHidMessageGetsThrough) {
  // The first byte is a zero CBOR status and the last two are 0x90 0x00. The vendor data is then
  // everything but the last two bytes, and the CBOR payload is everything but the first.
  std::vector<uint8_t> answer = Pattern(protocol::kCtapHidMaxMessage);
  answer[0] = 0x00;
  answer[answer.size() - 2] = 0x90;
  answer[answer.size() - 1] = 0x00;
  KeyAnswers(answer);
  const Outcome vendor = Vendor(list().session());
  ASSERT_TRUE(vendor.ok);
  EXPECT_EQ(vendor.data, std::vector<uint8_t>(answer.begin(), answer.end() - 2));
  const Outcome cbor = Cbor(list().session());
  ASSERT_TRUE(cbor.ok);
  EXPECT_EQ(cbor.data, std::vector<uint8_t>(answer.begin() + 1, answer.end()));
}

}  // namespace
}  // namespace tolvane::transport::testing
