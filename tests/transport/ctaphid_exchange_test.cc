/*
 * Tests ExchangeMessage, which sends one CTAPHID request to the selected key and puts the answer
 * together. KeyFixture supplies a fake key and HID port plus report builders and write logs. Tests
 * script the key through respond, answerInit, onIdle and onCancel, then check both the result and
 * the reports written. The cases cover framing, reports skipped while waiting, refused responses,
 * INIT channel allocation, and the session's keyResponse record, as well as limits, cancel and
 * removal. A channel is allocated once per selection. A key given up on is not written to again
 * until a new job or a new selection.
 */
#include "transport/ctaphid_exchange.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/ctaphid.h"
#include "transport/key_fixture.h"

namespace tolvane::transport::testing {
namespace {

using base::FailureKind;
// An empty optional stands for success, so Run's result compares directly with a failure kind.
constexpr std::optional<FailureKind> kAnswered;

class ExchangeTest : public KeyFixture {
 protected:
  // Runs one exchange: kAnswered with the answer in `response`, or the failure's kind with
  // `response` empty and the failure's code in lastCode.
  std::optional<FailureKind> Run(const std::vector<uint8_t>& request,
                                 std::vector<uint8_t>* response,
                                 uint8_t command = protocol::kCtapHidCbor) {
    // The command defaults to CTAPHID CBOR; framing tests pass MSG instead.
    base::Result<std::vector<uint8_t>> answer = ExchangeMessage(list().session(), request, command);
    // Cleared first, so a failed run never leaves the previous answer in response.
    response->clear();
    if (!answer) {
      lastCode = answer.failure().code;
      return answer.failure().kind;
    }
    *response = std::move(*answer);
    return kAnswered;
  }
  // Holds the code of the latest failure; a successful run leaves it unchanged.
  int64_t lastCode = 0;

  // The defaults, 50 ms of silence and a two-minute keepalive budget, let a silent key fail fast
  // while a few keepalives never end the exchange.
  void ShortLimits(int silenceMs = 50, int keepaliveMs = 120000) {
    ExchangeLimits limits;
    limits.silenceTimeoutMs = silenceMs;
    limits.keepaliveBudgetMs = keepaliveMs;
    list().SetLimits(limits);
  }
};

// --- framing ---

struct RequestCase {
  size_t size;
  // The init packet carries up to 57 bytes and each continuation up to 59.
  std::vector<size_t> packetPayloads;  // bytes carried by each packet
};

class RequestFramingTest : public ExchangeTest,
                           public ::testing::WithParamInterface<RequestCase> {};

TEST_P(RequestFramingTest, CutsTheRequestIntoInitAndSequencedContinuationPackets) {
  const RequestCase& c = GetParam();
  key->AnswerWith({0x00});
  const std::vector<uint8_t> request = Pattern(c.size);
  std::vector<uint8_t> response;
  // The key answers with one byte; only the written packets are examined.
  ASSERT_EQ(Run(request, &response, protocol::kCtapHidMsg), kAnswered);

  const std::vector<Report> packets = ChannelWrites();
  ASSERT_EQ(packets.size(), c.packetPayloads.size());
  std::vector<uint8_t> carried;
  for (size_t i = 0; i < packets.size(); ++i) {
    const Report& p = packets[i];
    // Each written report is 65 bytes: the zero report id, then a 64-byte packet.
    ASSERT_EQ(p.size(), 65u);
    EXPECT_EQ(p[0], 0) << "report id";
    // Payload offsets after the report id and four channel bytes: a continuation has one sequence
    // byte, so its data starts at 6; the init packet adds command and two length bytes, so 8.
    size_t offset = 6;
    if (i == 0) {
      EXPECT_EQ(p[5], protocol::kCtapHidMsg);
      // The length is big-endian: 300 is written as 0x01 then 0x2C.
      EXPECT_EQ(p[6], c.size >> 8);
      EXPECT_EQ(p[7], c.size & 0xFF);
      offset = 8;
    } else {
      // The first continuation, the second packet, carries sequence number 0.
      EXPECT_EQ(p[5], i - 1) << "sequence number";
    }
    carried.insert(carried.end(), p.begin() + static_cast<long>(offset),
                   p.begin() + static_cast<long>(offset + c.packetPayloads[i]));
  }
  EXPECT_EQ(carried, request);
}

// Example: 300 bytes take 57 in the init packet plus 4 × 59 = 236 in continuations, leaving 7 for
// a sixth packet.
INSTANTIATE_TEST_SUITE_P(Boundaries, RequestFramingTest,
                         ::testing::Values(RequestCase{1, {1}}, RequestCase{57, {57}},
                                           RequestCase{58, {57, 1}}, RequestCase{57 + 59, {57, 59}},
                                           RequestCase{57 + 59 + 1, {57, 59, 1}},
                                           RequestCase{300, {57, 59, 59, 59, 59, 7}}));

class ResponseFramingTest : public ExchangeTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(ResponseFramingTest, PutsTheResponseTogetherWithoutCopyingPastIt) {
  const std::vector<uint8_t> expected = Pattern(GetParam(), 11);
  key->AnswerWith(expected);
  std::vector<uint8_t> response;
  ASSERT_EQ(Run({0x04}, &response), kAnswered);
  EXPECT_EQ(response, expected);
}

// Sizes land on each packet boundary up to the largest CTAPHID message; copying past the declared
// length would show as extra bytes in the response.
INSTANTIATE_TEST_SUITE_P(Boundaries, ResponseFramingTest,
                         ::testing::Values(1, 57, 58, 57 + 59, 57 + 59 + 1,
                                           protocol::kCtapHidMaxMessage));

TEST_F(ExchangeTest, KeyErrorComesBackAsACtapHidErrorWithItsCode) {
  key->respond = [this](const FakeCtapHidKey::Request&) {
    // 0xBF is the CTAPHID ERROR command; its single payload byte becomes the failure code.
    return Frame(key->channel, 0xBF, std::vector<uint8_t>{0x06});
  };
  std::vector<uint8_t> response;
  ASSERT_EQ(Run({0x04}, &response), FailureKind::kCtapHidError);
  EXPECT_EQ(lastCode, 0x06);
}

// --- what is skipped while waiting ---

TEST_F(ExchangeTest, SkipsKeepalivesAndZeroLengthReportsAndReportsTheStatus) {
  std::vector<uint8_t> statuses;
  // Each keepalive status reaches the observer in the order received.
  list().SetKeepaliveObserver([&](uint8_t status) { statuses.push_back(status); });
  const std::vector<uint8_t> answer = Pattern(70);
  key->respond = [&](const FakeCtapHidKey::Request& r) {
    // Three 0xBB keepalives and a zero-length report of our command come before the 70-byte
    // answer; all four must be skipped.
    std::vector<Report> reports = {InitReport(key->channel, 0xBB, 1, std::vector<uint8_t>{1}),
                                   InitReport(key->channel, 0xBB, 1, std::vector<uint8_t>{2}),
                                   InitReport(key->channel, r.command, 0),
                                   InitReport(key->channel, 0xBB, 1, std::vector<uint8_t>{2})};
    for (const Report& f : Frame(key->channel, r.command, answer)) reports.push_back(f);
    return reports;
  };
  std::vector<uint8_t> response;
  ASSERT_EQ(Run({0x01, 0xA0}, &response), kAnswered);
  EXPECT_EQ(response, answer);
  EXPECT_EQ(statuses, (std::vector<uint8_t>{1, 2, 2}));
}

struct SkippedCase {
  std::string name;
  // Reports queued ahead of the real answer, given the key's channel and our command.
  std::function<std::vector<Report>(const Channel& ours, uint8_t command)> noise;
};

class SkippedReportTest : public ExchangeTest, public ::testing::WithParamInterface<SkippedCase> {};

TEST_P(SkippedReportTest, OnlyOurChannelsAnswerCounts) {
  const std::vector<uint8_t> answer = Pattern(130);
  key->respond = [&](const FakeCtapHidKey::Request& r) {
    // The noise comes ahead of a 130-byte answer spanning three packets; the result must be
    // exactly that answer.
    std::vector<Report> reports = GetParam().noise(key->channel, r.command);
    for (const Report& f : Frame(key->channel, r.command, answer)) reports.push_back(f);
    return reports;
  };
  std::vector<uint8_t> response;
  ASSERT_EQ(Run({0x04}, &response), kAnswered);
  EXPECT_EQ(response, answer);
}

// A channel other than the key's, for reports meant for another application.
const Channel kOther = {0x01, 0x02, 0x03, 0x04};

INSTANTIATE_TEST_SUITE_P(
    Noise, SkippedReportTest,
    ::testing::Values(
        SkippedCase{"ForeignChannelMessage",
                    [](const Channel&, uint8_t command) {
                      // A whole message of our command on a foreign channel must not be taken as
                      // ours.
                      return Frame(kOther, command, Pattern(100, 99));
                    }},
        SkippedCase{"ForeignKeepalive",
                    [](const Channel&, uint8_t) {
                      return std::vector<Report>{
                          InitReport(kOther, 0xBB, 1, std::vector<uint8_t>{2})};
                    }},
        SkippedCase{"OtherCommandOnOurChannel",
                    [](const Channel& ours, uint8_t) { return Frame(ours, 0x83, Pattern(5, 50)); }},
        SkippedCase{"StrayContinuationOnOurChannel",
                    [](const Channel& ours, uint8_t) {
                      // A continuation with no init before it, on our channel, must not start the
                      // answer.
                      return std::vector<Report>{ContinuationReport(ours, 0, Pattern(59, 1))};
                    }},
        SkippedCase{"ShortReportOnOurChannel",
                    [](const Channel& ours, uint8_t command) {
                      // Our channel, our command, two bytes claimed and one there: padded with
                      // a zero it would pass for a two-byte answer.
                      Report cut = InitReport(ours, command, 2);
                      cut.resize(9);
                      return std::vector<Report>{cut};
                    }}),
    [](const auto& tc) { return tc.param.name; });

TEST_F(ExchangeTest, ForeignReportBetweenOurPacketsIsSkipped) {
  const std::vector<uint8_t> answer = Pattern(120);
  key->respond = [&](const FakeCtapHidKey::Request& r) {
    std::vector<Report> ours = Frame(key->channel, r.command, answer);
    // A foreign continuation between our init and our first continuation must not break our
    // sequence.
    ours.insert(ours.begin() + 1, ContinuationReport(kOther, 0, Pattern(59, 77)));
    return ours;
  };
  std::vector<uint8_t> response;
  ASSERT_EQ(Run({0x04}, &response), kAnswered);
  EXPECT_EQ(response, answer);
}

TEST_F(ExchangeTest, StaleReportsAreFlushedBeforeTheRequest) {
  key->AnswerWith({0x00, 0x41});
  std::vector<uint8_t> response;
  ASSERT_EQ(Run({0x04}, &response), kAnswered);
  // Left over from an earlier, abandoned exchange.
  key->Queue(Frame(key->channel, protocol::kCtapHidCbor, Pattern(3, 200)));
  key->AnswerWith({0x00, 0x42});
  ASSERT_EQ(Run({0x04}, &response), kAnswered);
  EXPECT_EQ(response, (std::vector<uint8_t>{0x00, 0x42}));
}

// --- refused responses ---

struct RefusedCase {
  std::string name;
  FailureKind kind;
  std::function<std::vector<Report>(const Channel& ours, uint8_t command)> answer;
};

class RefusedResponseTest : public ExchangeTest,
                            public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedResponseTest, EndsWithFailure) {
  key->respond = [&](const FakeCtapHidKey::Request& r) {
    return GetParam().answer(key->channel, r.command);
  };
  // The halfway case ends by silence after 50 ms rather than the default silence limit.
  ShortLimits();
  std::vector<uint8_t> response;
  EXPECT_EQ(Run({0x04}, &response), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, RefusedResponseTest,
    ::testing::Values(
        RefusedCase{"LongerThanCtapHidCanCarry", FailureKind::kTooLarge,
                    [](const Channel& ours, uint8_t command) {
                      // Claims 7610 bytes; only the first packet is ever sent.
                      return std::vector<Report>{InitReport(ours, command, 7610, Pattern(57))};
                    }},
        RefusedCase{"ContinuationSkipsASequenceNumber", FailureKind::kMalformed,
                    [](const Channel& ours, uint8_t command) {
                      // Sequence 1 arrives where 0 is due; 57 + 43 = 100 would otherwise complete
                      // the message.
                      return std::vector<Report>{InitReport(ours, command, 100, Pattern(57)),
                                                 ContinuationReport(ours, 1, Pattern(43))};
                    }},
        RefusedCase{"ContinuationRepeatsASequenceNumber", FailureKind::kMalformed,
                    [](const Channel& ours, uint8_t command) {
                      // Would complete the message if the number went unchecked.
                      return std::vector<Report>{InitReport(ours, command, 175, Pattern(57)),
                                                 ContinuationReport(ours, 0, Pattern(59)),
                                                 ContinuationReport(ours, 0, Pattern(59))};
                    }},
        RefusedCase{"NewMessageInsteadOfContinuation", FailureKind::kMalformed,
                    [](const Channel& ours, uint8_t command) {
                      // A second init on our channel arrives while a continuation is due.
                      return std::vector<Report>{InitReport(ours, command, 100, Pattern(57)),
                                                 InitReport(ours, command, 100, Pattern(57))};
                    }},
        RefusedCase{"ResponseStopsHalfway", FailureKind::kSilent,
                    [](const Channel& ours, uint8_t command) {
                      return std::vector<Report>{InitReport(ours, command, 100, Pattern(57))};
                    }}),
    [](const auto& tc) { return tc.param.name; });

// --- channel allocation ---

TEST_F(ExchangeTest, AllocatesOneChannelPerSelection) {
  // Two exchanges after a single INIT: command 0x86 with an 8-byte nonce, then both requests go on
  // the channel the key gave.
  key->AnswerWith({0x00});
  std::vector<uint8_t> response;
  ASSERT_EQ(Run({0x04}, &response), kAnswered);
  ASSERT_EQ(Run({0x04}, &response), kAnswered);

  const std::vector<Report> inits = InitWrites();
  ASSERT_EQ(inits.size(), 1u);
  EXPECT_EQ(inits[0][5], 0x86);
  EXPECT_EQ(inits[0][6], 0);
  EXPECT_EQ(inits[0][7], 8);
  EXPECT_EQ(list().session().channel(), key->channel);
  EXPECT_EQ(ChannelWrites().size(), 2u);

  // A new selection allocates again, with a new nonce, and the new channel is used after it.
  key->nextChannel = {0x21, 0x22, 0x23, 0x24};
  ASSERT_EQ(SelectDevice(list(), 0x1915, 0x521F), transport::Selection::kSelected);
  ASSERT_EQ(Run({0x04}, &response), kAnswered);
  const std::vector<Report> after = InitWrites();
  ASSERT_EQ(after.size(), 2u);
  // Bytes 8 to 15 of each INIT report, the nonce, must differ between the two allocations.
  EXPECT_FALSE(std::equal(after[0].begin() + 8, after[0].begin() + 16, after[1].begin() + 8));
  EXPECT_EQ(list().session().channel(), (Channel{0x21, 0x22, 0x23, 0x24}));
  const Report& last = port->writes().back().report;
  EXPECT_EQ(ChannelOf(last), (Channel{0x21, 0x22, 0x23, 0x24}));
  // Two requests before the new selection and one after it.
  EXPECT_EQ(key->requests.size(), 3u);
}

TEST_F(ExchangeTest, InitAnswerOfAnotherNonceIsNotOurs) {
  ShortLimits();
  key->AnswerWith({0x00});
  // The nonce's last byte is flipped, so the only INIT answer does not match and the key counts as
  // silent.
  key->answerInit = [this](const std::array<uint8_t, 8>& nonce) {
    std::array<uint8_t, 8> other = nonce;
    other[7] ^= 0xFF;
    return FakeCtapHidKey::InitAnswer(other, key->channel);
  };
  std::vector<uint8_t> response;
  EXPECT_EQ(Run({0x04}, &response), FailureKind::kSilent);
  EXPECT_TRUE(ChannelWrites().empty()) << "no request without a channel";
}

TEST_F(ExchangeTest, InitAnswerForAnotherApplicationIsSkipped) {
  key->AnswerWith({0x00});
  // A mismatched-nonce answer naming another channel comes first; it is skipped, and the matching
  // answer that follows sets the channel.
  key->answerInit = [this](const std::array<uint8_t, 8>& nonce) {
    std::array<uint8_t, 8> other = nonce;
    other[0] ^= 0x01;
    std::vector<Report> reports = FakeCtapHidKey::InitAnswer(other, kOther);
    for (const Report& r : FakeCtapHidKey::InitAnswer(nonce, key->channel)) reports.push_back(r);
    return reports;
  };
  std::vector<uint8_t> response;
  ASSERT_EQ(Run({0x04}, &response), kAnswered);
  EXPECT_EQ(list().session().channel(), key->channel);
}

// An error frame is the key's answer, wherever it comes: in place of the INIT answer (on the
// broadcast channel, with no nonce to match) or in place of a continuation. Either ends the
// exchange at once with its code; only silence gives the key up.
TEST_F(ExchangeTest, ErrorFrameEndsTheExchangeAtOnceWithItsCode) {
  ShortLimits();
  key->AnswerWith({0x00});
  key->answerInit = [](const std::array<uint8_t, 8>&) {
    return std::vector<Report>{InitReport(protocol::kBroadcastChannel, protocol::kCtapHidError, 1,
                                          std::vector<uint8_t>{protocol::kCtapHidErrChannelBusy})};
  };
  std::vector<uint8_t> response;
  ASSERT_EQ(Run({0x04}, &response), FailureKind::kChannelRefused);
  EXPECT_EQ(lastCode, protocol::kCtapHidErrChannelBusy);
  EXPECT_TRUE(ChannelWrites().empty()) << "no request without a channel";
  EXPECT_FALSE(list().keyResponse().unresponsive);
  EXPECT_FALSE(list().keyResponse().answered);
  // Kept for the job's account of the key: it refused, it did not stay silent.
  EXPECT_EQ(list().keyResponse().channelRefused, protocol::kCtapHidErrChannelBusy);

  // The key is not given up: the next request asks for a channel again.
  key->answerInit = nullptr;
  // Clearing answerInit restores normal INIT answers.
  ASSERT_EQ(Run({0x04}, &response), kAnswered);
  EXPECT_EQ(response, std::vector<uint8_t>{0x00});
  // Two INITs in all: the refused one and this one.
  EXPECT_EQ(key->initCount, 2);

  // An error frame after the first packet of a 100-byte answer ends the exchange with its code
  // instead of waiting for continuations.
  key->respond = [this](const FakeCtapHidKey::Request& request) {
    return std::vector<Report>{
        InitReport(key->channel, request.command, 100, Pattern(57)),
        InitReport(key->channel, protocol::kCtapHidError, 1,
                   std::vector<uint8_t>{protocol::kCtapHidErrInvalidSequence})};
  };
  ASSERT_EQ(Run({0x04}, &response), FailureKind::kCtapHidError);
  EXPECT_EQ(lastCode, protocol::kCtapHidErrInvalidSequence);
  EXPECT_FALSE(list().keyResponse().unresponsive);
}

TEST_F(ExchangeTest, ReservedChannelFromInitIsRefused) {
  // INIT hands out the broadcast channel, which is not usable for requests, so the exchange fails
  // as silent.
  key->nextChannel = protocol::kBroadcastChannel;
  std::vector<uint8_t> response;
  EXPECT_EQ(Run({0x04}, &response), FailureKind::kSilent);
}

TEST_F(ExchangeTest, FailedInitWriteEndsTheExchangeAndIsRetriedInTheNextJob) {
  // The very first write, the INIT, fails, so nothing reaches the port log.
  port->FailWritesAfter(0);
  std::vector<uint8_t> response;
  EXPECT_EQ(Run({0x04}, &response), FailureKind::kSilent);
  EXPECT_TRUE(port->writes().empty());

  // The rest of the job leaves the key alone, even once writes would work again.
  port->FailWritesAfter(-1);
  key->AnswerWith({0x00});
  EXPECT_EQ(Run({0x04}, &response), FailureKind::kSilent);
  EXPECT_TRUE(port->writes().empty());

  // A new job lifts the give-up; an initCount of 1 shows the key saw only this INIT.
  list().StartJob();
  ASSERT_EQ(Run({0x04}, &response), kAnswered);
  EXPECT_EQ(key->initCount, 1);
}

// --- giving up on a key ---

struct KeyResponseCase {
  std::string name;
  // Sets up the fake key (and the port) for the first exchange.
  std::function<void(FakeCtapHidKey& key, FakeHidPort& port)> behave;
  std::optional<FailureKind> result;
  bool answered;
  bool unresponsive;  // then the next exchange of the job writes nothing
};

void PrintTo(const KeyResponseCase& c, std::ostream* out) {
  *out << c.name;
}

class KeyResponseTest : public ExchangeTest,
                        public ::testing::WithParamInterface<KeyResponseCase> {};

TEST_P(KeyResponseTest, MarksWhatTheKeyDidAndSparesAGivenUpKey) {
  const KeyResponseCase& c = GetParam();
  // 30 ms silence and a 60 ms keepalive budget. A second exchange must write nothing exactly when
  // the first marked the key unresponsive.
  ShortLimits(30, 60);
  c.behave(*key, *port);
  std::vector<uint8_t> response;
  EXPECT_EQ(Run({0x04}, &response), c.result);
  EXPECT_EQ(list().keyResponse().answered, c.answered);
  EXPECT_EQ(list().keyResponse().unresponsive, c.unresponsive);

  const size_t written = port->writes().size();
  Run({0x04}, &response);
  EXPECT_EQ(port->writes().size() == written, c.unresponsive);
}

const auto kKeepaliveWhenIdle = [](FakeCtapHidKey& key, FakeHidPort& port) {
  // Whenever the port waits idle, the key queues a keepalive with status 2, so the budget, not
  // silence, ends the wait.
  port.onIdle = [&key](const std::string&) {
    key.Queue({InitReport(key.channel, 0xBB, 1, std::vector<uint8_t>{2})});
  };
};

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyResponseTest,
    ::testing::Values(
        KeyResponseCase{"Answers",
                        [](FakeCtapHidKey& key, FakeHidPort&) { key.AnswerWith({0x00}); },
                        kAnswered, true, false},
        KeyResponseCase{"ErrorFrame",
                        [](FakeCtapHidKey& key, FakeHidPort&) {
                          key.respond = [&key](const FakeCtapHidKey::Request&) {
                            return Frame(key.channel, 0xBF, std::vector<uint8_t>{0x01});
                          };
                        },
                        FailureKind::kCtapHidError, false, false},
        KeyResponseCase{"RefusedLength",
                        [](FakeCtapHidKey& key, FakeHidPort&) {
                          key.respond = [&key](const FakeCtapHidKey::Request& r) {
                            return std::vector<Report>{
                                InitReport(key.channel, r.command, 7610, Pattern(57))};
                          };
                        },
                        FailureKind::kTooLarge, false, false},
        KeyResponseCase{"Silent", [](FakeCtapHidKey&, FakeHidPort&) {}, FailureKind::kSilent, false,
                        true},
        KeyResponseCase{"SilentHalfWay",
                        [](FakeCtapHidKey& key, FakeHidPort&) {
                          key.respond = [&key](const FakeCtapHidKey::Request& r) {
                            return std::vector<Report>{
                                InitReport(key.channel, r.command, 90, Pattern(57))};
                          };
                        },
                        FailureKind::kSilent, false, true},
        KeyResponseCase{"OnlyShortReports",
                        [](FakeCtapHidKey& key, FakeHidPort&) {
                          key.respond = [&key](const FakeCtapHidKey::Request& r) {
                            // Cut to 10 bytes, the report is too short to be a packet, so only
                            // silence follows.
                            Report cut = InitReport(key.channel, r.command, 1, Pattern(1));
                            cut.resize(10);
                            return std::vector<Report>{cut};
                          };
                        },
                        FailureKind::kSilent, false, true},
        KeyResponseCase{"KeepalivesPastTheBudget", kKeepaliveWhenIdle, FailureKind::kSilent, false,
                        true},
        KeyResponseCase{"InitUnanswered",
                        [](FakeCtapHidKey& key, FakeHidPort&) {
                          key.answerInit = [](const std::array<uint8_t, 8>&) {
                            return std::vector<Report>{};
                          };
                        },
                        FailureKind::kSilent, false, true},
        KeyResponseCase{"InitGivesAReservedChannel",
                        [](FakeCtapHidKey& key, FakeHidPort&) {
                          key.nextChannel = protocol::kBroadcastChannel;
                        },
                        FailureKind::kSilent, false, true}),
    [](const auto& tc) { return tc.param.name; });

TEST_F(ExchangeTest, NewSelectionGivesAGivenUpKeyAnotherChance) {
  ShortLimits(30);
  std::vector<uint8_t> response;
  ASSERT_EQ(Run({0x04}, &response), FailureKind::kSilent);
  ASSERT_TRUE(list().keyResponse().unresponsive);

  key->AnswerWith({0x00});
  // A new selection clears unresponsive, so the same key is tried again.
  ASSERT_EQ(SelectDevice(list(), 0, 0), transport::Selection::kSelected);
  EXPECT_FALSE(list().keyResponse().unresponsive);
  ASSERT_EQ(Run({0x04}, &response), kAnswered);
  EXPECT_TRUE(list().keyResponse().answered);
}

// --- bounds and failures ---

TEST_F(ExchangeTest, SilentKeyEndsTheExchange) {
  ShortLimits(30);
  std::vector<uint8_t> response;
  EXPECT_EQ(Run({0x04}, &response), FailureKind::kSilent);
  // One request reached the key; nothing is resent after silence.
  EXPECT_EQ(key->requests.size(), 1u);
}

TEST_F(ExchangeTest, EndlessKeepalivesEndTheExchange) {
  // The 1000 ms silence limit is never reached while keepalives keep coming; the 30 ms keepalive
  // budget ends the wait.
  ShortLimits(1000, 30);
  port->onIdle = [this](const std::string&) {
    key->Queue({InitReport(key->channel, 0xBB, 1, std::vector<uint8_t>{2})});
  };
  std::vector<uint8_t> response;
  EXPECT_EQ(Run({0x04}, &response), FailureKind::kSilent);
}

TEST_F(ExchangeTest, CancelSendsCtapHidCancelOnOurChannelAndReadsTheAnswer) {
  // The key waits for a touch until it is cancelled, then answers KEEPALIVE_CANCEL.
  bool cancelled = false;
  port->onIdle = [&](const std::string&) {
    if (!cancelled) key->Queue({InitReport(key->channel, 0xBB, 1, std::vector<uint8_t>{2})});
  };
  key->onCancel = [&] {
    cancelled = true;
    key->Queue(Frame(key->channel, protocol::kCtapHidCbor, std::vector<uint8_t>{0x2D}));
  };
  // The cancel is requested from inside the exchange, when the user-presence keepalive is
  // observed.
  list().SetKeepaliveObserver([this](uint8_t status) {
    if (status == protocol::kKeepaliveUserPresenceNeeded) list().RequestCancel();
  });
  std::vector<uint8_t> response;
  ASSERT_EQ(Run({0x01, 0xA0}, &response), kAnswered);
  EXPECT_EQ(response, std::vector<uint8_t>{0x2D});
  EXPECT_EQ(key->cancelCount, 1);

  const Report cancel = ChannelWrites().back();
  // 0x91 is CTAPHID CANCEL, written on our channel with zero length.
  EXPECT_EQ(cancel[5], 0x91);
  EXPECT_EQ(cancel[6], 0);
  EXPECT_EQ(cancel[7], 0);
}

TEST_F(ExchangeTest, CancelRequestedBeforeTheExchangeIsDropped) {
  // A cancel requested before the exchange begins is cleared, so no CANCEL is written.
  list().RequestCancel();
  key->AnswerWith({0x00});
  std::vector<uint8_t> response;
  ASSERT_EQ(Run({0x04}, &response), kAnswered);
  EXPECT_EQ(key->cancelCount, 0);
}

TEST_F(ExchangeTest, KeyRemovedMidResponseFails) {
  key->respond = [&](const FakeCtapHidKey::Request& r) {
    return std::vector<Report>{InitReport(key->channel, r.command, 100, Pattern(57))};
  };
  // The key sends 57 of 100 bytes, then the port disappears while the exchange waits for the rest.
  port->onIdle = [&](const std::string&) { port->Remove(); };
  std::vector<uint8_t> response;
  EXPECT_EQ(Run({0x04}, &response), FailureKind::kRemoved);
  EXPECT_TRUE(list().keyResponse().removed);
  EXPECT_FALSE(list().keyResponse().answered);
}

TEST_F(ExchangeTest, KeyRemovedBeforeTheRequestFails) {
  // Removed before any channel exists, the key fails as silent, not removed, and nothing is
  // written.
  port->Remove();
  std::vector<uint8_t> response;
  EXPECT_EQ(Run({0x04}, &response), FailureKind::kSilent);
  EXPECT_TRUE(port->writes().empty());
}

// A key gone once it has its channel was removed, and is not written to again in the job; one
// that fails its INIT never answered (nothing may ever have been there).
TEST_F(ExchangeTest, FailedReadOrWriteAfterTheChannelIsARemovedKey) {
  key->AnswerWith({0x00});
  std::vector<uint8_t> response;
  ASSERT_EQ(Run({0x04}, &response), kAnswered);
  port->Remove();
  EXPECT_EQ(Run({0x04}, &response), FailureKind::kRemoved);
  EXPECT_TRUE(list().keyResponse().removed);
  EXPECT_FALSE(list().keyResponse().unresponsive);
  const size_t writes = port->writes().size();
  // A removed key is not written to again in the job.
  EXPECT_EQ(Run({0x04}, &response), FailureKind::kRemoved);
  EXPECT_EQ(port->writes().size(), writes);
}

TEST_F(ExchangeTest, FailedOrShortRequestWriteFails) {
  key->AnswerWith({0x00});
  for (bool shortWrite : {false, true}) {
    SCOPED_TRACE(shortWrite ? "short" : "failed");
    ASSERT_EQ(SelectDevice(list(), 0, 0),
              transport::Selection::kSelected);  // a new channel, so the INIT is written again
    port->FailWritesAfter(2, shortWrite);        // INIT and first packet; the continuation fails
    std::vector<uint8_t> response;
    EXPECT_EQ(Run(Pattern(100), &response),
              shortWrite ? FailureKind::kSilent : FailureKind::kRemoved);
    // The failed continuation ends the exchange before the key ever has a whole request.
    EXPECT_TRUE(key->requests.empty());
    // A port that took part of a report is not a key pulled out.
    EXPECT_EQ(list().keyResponse().removed, !shortWrite);
  }
}

TEST_F(ExchangeTest, UnusableReportLengthsWriteNothing) {
  // With report lengths of 64 and 64, the port is not used: the exchange fails as silent with no
  // write.
  port->SetReportLengths(64, 64);
  std::vector<uint8_t> response;
  EXPECT_EQ(Run({0x04}, &response), FailureKind::kSilent);
  EXPECT_TRUE(port->writes().empty());
}

TEST_F(ExchangeTest, NothingSelectedWritesNothing) {
  EnumerateDevices(list());  // empties the selection
  std::vector<uint8_t> response;
  // With no device selected, the failure is kNoKey rather than kSilent.
  EXPECT_EQ(Run({0x04}, &response), FailureKind::kNoKey);
  EXPECT_TRUE(port->writes().empty());
}

}  // namespace
}  // namespace tolvane::transport::testing
