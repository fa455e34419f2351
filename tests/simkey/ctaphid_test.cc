// CTAPHID as the simulated key speaks it: channel allocation, framing both ways, error frames,
// the configurable faults and answer rules.

#include "protocol/ctaphid.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>

#include "simkey/sim_host.h"
#include "simkey/simulated_key.h"

namespace tolvane::simkey {
namespace {

using testing::HostMessage;
using testing::SimHost;

const std::vector<uint8_t> kGetInfo{0x04};
const std::vector<uint8_t> kFingerprintVersion{0x80, 0xE3, 0x00, 0x00, 0x00};

// Gives 1, 2, 3 and so on, wrapping through 0 after 255 because the type is uint8_t. Dropped,
// repeated or reordered packets then change the echoed bytes.
std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), uint8_t{1});
  return bytes;
}

class CtapHidTest : public ::testing::Test {
 protected:
  // Uses EXPECT rather than ASSERT because the helper returns a value. On failure it returns the
  // all-zero channel and the test fails at a later check.
  Channel Open() {
    std::optional<Channel> channel = host_.Init();
    EXPECT_TRUE(channel.has_value());
    return channel.value_or(Channel{});
  }

  SimulatedKey key_;
  SimHost host_{key_};
};

TEST_F(CtapHidTest, InitEchoesTheNonceAndAllocatesANewChannelEachTime) {
  const std::array<uint8_t, 8> nonce{0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18};
  ASSERT_TRUE(host_.Send(protocol::kBroadcastChannel, 0x86, nonce));
  std::optional<HostMessage> first = host_.Receive();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->channel, protocol::kBroadcastChannel);
  EXPECT_EQ(first->command, 0x86);
  // The INIT answer is 17 bytes. The first 8 must echo the nonce, and bytes 8 to 11 hold the new
  // channel.
  ASSERT_EQ(first->payload.size(), 17u);
  EXPECT_TRUE(std::equal(nonce.begin(), nonce.end(), first->payload.begin()));
  const Channel one{first->payload[8], first->payload[9], first->payload[10], first->payload[11]};
  EXPECT_NE(one, protocol::kBroadcastChannel);
  EXPECT_NE(one, Channel{});

  // A second INIT must give a channel different from the first one.
  std::optional<Channel> two = host_.Init();
  ASSERT_TRUE(two.has_value());
  EXPECT_NE(*two, one);

  // Both channels stay usable.
  for (const Channel& channel : {one, *two}) {
    std::optional<HostMessage> echo =
        host_.Exchange(channel, protocol::kCtapHidPing, std::vector<uint8_t>{9});
    ASSERT_TRUE(echo.has_value());
    EXPECT_EQ(echo->channel, channel);
    EXPECT_EQ(echo->payload, std::vector<uint8_t>{9});
  }
}

TEST_F(CtapHidTest, MessagesOfEverySizeCrossPacketBoundariesBothWays) {
  const Channel channel = Open();
  // With 64-byte packets, a 7-byte initial header leaves 57 bytes and each 5-byte continuation
  // header leaves 59. So 57 fits in one packet, 58 needs a second, 116 (57 + 59) fills exactly
  // two, and 117 needs a third. 0 is the empty case and 1200 spans many packets.
  for (size_t size : {size_t{0}, size_t{57}, size_t{58}, size_t{116}, size_t{117}, size_t{1200}}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> payload = Counting(size);
    // Clearing the records makes Requests show only this exchange, proving the key put the packets
    // back together into exactly one request.
    key_.ClearRecords();
    std::optional<HostMessage> echo = host_.Exchange(channel, protocol::kCtapHidPing, payload);
    ASSERT_TRUE(echo.has_value());
    EXPECT_EQ(echo->payload, payload);
    const std::vector<SimRequest> requests = key_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].payload, payload);
  }
}

TEST_F(CtapHidTest, BadRequestsGetErrorFrames) {
  const Channel channel = Open();
  struct Case {
    const char* name;
    Channel channel;
    uint8_t command;
    uint8_t error;
  };
  // Each bad request must get an error frame, command 0xBF, on the channel the request used,
  // carrying the expected error byte.
  const Case cases[] = {
      {"unknown command", channel, 0xC5, 0x01},
      {"channel never allocated", Channel{0x01, 0x02, 0x03, 0x04}, protocol::kCtapHidPing, 0x0B},
      {"broadcast channel", protocol::kBroadcastChannel, protocol::kCtapHidPing, 0x0B},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<HostMessage> answer =
        host_.Exchange(c.channel, c.command, std::vector<uint8_t>{1});
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->command, 0xBF);
    EXPECT_EQ(answer->channel, c.channel);
    EXPECT_EQ(answer->payload, std::vector<uint8_t>{c.error});
  }

  // A continuation packet numbered 1 where 0 was due.
  std::array<uint8_t, 64> packet{};
  std::copy(channel.begin(), channel.end(), packet.begin());
  packet[4] = protocol::kCtapHidPing;
  // Byte 4 is the command and bytes 5 and 6 the big-endian length. A length of 100 is over 57, so
  // the key waits for a continuation.
  packet[6] = 100;
  // 65 is one report-ID byte plus the 64-byte packet, matching the report lengths checked in the
  // enumeration test.
  ASSERT_EQ(host_.WritePacket(packet), 65);
  // The same buffer is reused with the channel unchanged. Since a message is already open, byte 4
  // is now read as the sequence number.
  packet[4] = 1;
  ASSERT_EQ(host_.WritePacket(packet), 65);
  std::optional<HostMessage> answer = host_.Receive();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->command, 0xBF);
  EXPECT_EQ(answer->payload, std::vector<uint8_t>{0x04});
}

TEST_F(CtapHidTest, ReadTimesOutWhenNothingIsQueued) {
  Open();
  // Waits 20 ms. lastRead of 0 means a timeout, which is different from the -1 seen after a
  // disconnect.
  EXPECT_FALSE(host_.ReadPacket(20).has_value());
  EXPECT_EQ(host_.lastRead(), 0);
}

TEST_F(CtapHidTest, KeepalivesAndEmptyReportsPrecedeTheAnswer) {
  key_.UpdateConfig([](SimKeyConfig& c) {
    c.faults.keepalivesBeforeAnswer = 3;
    c.faults.keepaliveStatus = 2;
    c.faults.emptyReportsBeforeAnswer = 2;
  });
  const Channel channel = Open();
  ASSERT_TRUE(host_.Send(channel, 0x83, kFingerprintVersion));
  // Keepalives come first, command 0xBB, with the configured status at index 7, the first byte
  // after the 7-byte header.
  for (int i = 0; i < 3; ++i) {
    auto packet = host_.ReadPacket();
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ((*packet)[4], 0xBB);
    EXPECT_EQ((*packet)[7], 2);
  }
  // Empty reports carry the request's command with both length bytes zero.
  for (int i = 0; i < 2; ++i) {
    auto packet = host_.ReadPacket();
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ((*packet)[4], 0x83);
    EXPECT_EQ((*packet)[5] | (*packet)[6], 0);
  }
  std::optional<HostMessage> answer = host_.Receive();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->payload.size(), 9u);  // 7 bytes and 9000
}

TEST_F(CtapHidTest, ForeignChannelReportComesFirst) {
  key_.UpdateConfig([](SimKeyConfig& c) { c.faults.foreignChannelReportsBeforeAnswer = 1; });
  const Channel channel = Open();
  ASSERT_TRUE(host_.Send(channel, 0x83, kFingerprintVersion));
  auto stray = host_.ReadPacket();
  ASSERT_TRUE(stray.has_value());
  // The stray packet's first four bytes, its channel, must differ from ours.
  EXPECT_FALSE(std::equal(channel.begin(), channel.end(), stray->begin()));
  std::optional<HostMessage> answer = host_.Receive();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->channel, channel);
}

TEST_F(CtapHidTest, OversizeLengthFieldIsFollowedBySilence) {
  key_.UpdateConfig([](SimKeyConfig& c) { c.faults.lengthFieldOverride = 0xFFFF; });
  const Channel channel = Open();
  ASSERT_TRUE(host_.Send(channel, 0x90, kGetInfo));
  auto first = host_.ReadPacket();
  ASSERT_TRUE(first.has_value());
  // Bytes 5 and 6 carry the overridden length.
  EXPECT_EQ((*first)[5], 0xFF);
  EXPECT_EQ((*first)[6], 0xFF);
  int packets = 1;
  while (host_.ReadPacket(50)) ++packets;
  EXPECT_EQ(host_.lastRead(), 0);
  EXPECT_LT(packets, 0xFFFF / 59);
}

TEST_F(CtapHidTest, ContinuationOutOfSequenceStartsAtOne) {
  key_.UpdateConfig([](SimKeyConfig& c) { c.faults.continuationOutOfSequence = true; });
  const Channel channel = Open();
  ASSERT_TRUE(host_.Send(channel, 0x90, kGetInfo));
  ASSERT_TRUE(host_.ReadPacket().has_value());
  auto second = host_.ReadPacket();
  ASSERT_TRUE(second.has_value());
  // Byte 4 of the first continuation is its sequence number, which the fault sets to 1.
  EXPECT_EQ((*second)[4], 1);
}

TEST_F(CtapHidTest, WrongInitNonce) {
  key_.UpdateConfig([](SimKeyConfig& c) { c.faults.wrongInitNonce = true; });
  // Init fails when the key echoes a different nonce, so SimHost compares the echo.
  EXPECT_FALSE(host_.Init().has_value());
}

TEST_F(CtapHidTest, ErrorFrameForEveryCommandButInit) {
  // Open still succeeds under this fault, so INIT is exempt.
  key_.UpdateConfig([](SimKeyConfig& c) { c.faults.errorFrameForEveryCommand = 0x7F; });
  const Channel channel = Open();
  std::optional<HostMessage> answer = host_.Exchange(channel, 0x90, kGetInfo);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->command, 0xBF);
  EXPECT_EQ(answer->payload, std::vector<uint8_t>{0x7F});
}

TEST_F(CtapHidTest, SilenceForever) {
  key_.UpdateConfig([](SimKeyConfig& c) { c.faults.silenceForever = true; });
  const Channel channel = Open();
  EXPECT_FALSE(host_.Exchange(channel, 0x90, kGetInfo, 100).has_value());
  EXPECT_EQ(host_.lastRead(), 0);
}

TEST_F(CtapHidTest, FaultsTouchOnlyTheCountedAnswers) {
  key_.UpdateConfig([](SimKeyConfig& c) {
    c.faults.errorFrameForEveryCommand = 0x7F;
    // Only one answer is affected. Open succeeded and the first GetInfo got the error frame, so
    // the INIT answer was not counted. The second GetInfo is normal, with status byte 0x00 first.
    c.faults.affectedAnswers = 1;
  });
  const Channel channel = Open();
  EXPECT_EQ(host_.Exchange(channel, 0x90, kGetInfo)->command, 0xBF);
  std::optional<HostMessage> second = host_.Exchange(channel, 0x90, kGetInfo);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->command, 0x90);
  EXPECT_EQ(second->payload.at(0), 0x00);
}

TEST_F(CtapHidTest, KeepalivesForeverUntilCancelFromAnotherThread) {
  key_.UpdateConfig([](SimKeyConfig& c) {
    c.faults.keepalivesForever = true;
    c.faults.keepaliveStatus = 2;
    // A 5 ms interval keeps the three keepalive reads quick.
    c.keepaliveIntervalMs = 5;
  });
  const Channel channel = Open();
  ASSERT_TRUE(host_.Send(channel, 0x90, kGetInfo));
  for (int i = 0; i < 3; ++i) {
    auto packet = host_.ReadPacket();
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ((*packet)[4], 0xBB);
    EXPECT_EQ((*packet)[7], 2);
  }
  // A second SimHost on the same key sends 0x91 with an empty payload on host_'s channel, from
  // another thread, while host_ is blocked in Receive.
  std::thread canceller([&] {
    SimHost other(key_);
    other.Send(channel, 0x91, {});
  });
  std::optional<HostMessage> answer = host_.Receive();
  canceller.join();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->command, 0x90);
  // The answer keeps the original command 0x90 and carries only 0x2D, the same status the gateway
  // test expects after a cancel.
  EXPECT_EQ(answer->payload, std::vector<uint8_t>{0x2D});
}

TEST_F(CtapHidTest, DisconnectAfterReportsFailsEverythingUntilPluggedAgain) {
  // INIT request and answer, then the request: the fourth report fails.
  key_.UpdateConfig([](SimKeyConfig& c) { c.faults.disconnectAfterReports = 3; });
  const Channel channel = Open();
  ASSERT_TRUE(host_.Send(channel, 0x90, kGetInfo));
  EXPECT_FALSE(host_.ReadPacket().has_value());
  // lastRead of -1 marks a failed read, not a timeout. Enumeration is empty and sending fails
  // until Plug.
  EXPECT_EQ(host_.lastRead(), -1);
  EXPECT_TRUE(key_.Enumerate().empty());
  EXPECT_FALSE(host_.Send(channel, 0x90, kGetInfo));

  key_.Plug();
  // A fresh SimHost opens the key again after Plug and must run INIT again before exchanging.
  SimHost fresh(key_);
  std::optional<Channel> again = fresh.Init();
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(fresh.Exchange(*again, 0x90, kGetInfo).has_value());
}

TEST_F(CtapHidTest, UnplugWakesAWaitingReader) {
  const Channel channel = Open();
  (void)channel;
  // It starts at 1, so a -1 can only have come from Read.
  std::atomic<int> result{1};
  std::thread reader([&] {
    std::array<uint8_t, 65> report{};
    // A timeout of -1 makes Read wait with no limit, so only Unplug can end it. The sleep gives
    // the reader time to reach the wait first.
    result = key_.Read(host_.handle(), report, -1);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  key_.Unplug();
  reader.join();
  EXPECT_EQ(result.load(), -1);
}

TEST_F(CtapHidTest, RulesReplaceRefuseAndDrop) {
  const Channel channel = Open();
  // The second argument is matched against the start of the request payload: 0x80 0xE3 matches the
  // five-byte kFingerprintVersion, and 0x06 matches 0x06 0xA0. With uses=1, Replace applies once
  // and then ordinary answers return.
  key_.AddRule(AnswerRule::Replace(0x90, {0x04}, {0x00, 0xA0}, /*uses=*/1));
  key_.AddRule(AnswerRule::Refuse(0x83, {0x80, 0xE3}, 0x6A82));
  key_.AddRule(AnswerRule::Refuse(0x90, {0x06}, 0x31));
  key_.AddRule(AnswerRule::Drop(0x90, {0x01}));

  EXPECT_EQ(host_.Exchange(channel, 0x90, kGetInfo)->payload, (std::vector<uint8_t>{0x00, 0xA0}));
  EXPECT_GT(host_.Exchange(channel, 0x90, kGetInfo)->payload.size(), 2u);  // rule used up
  EXPECT_EQ(host_.Exchange(channel, 0x83, kFingerprintVersion)->payload,
            (std::vector<uint8_t>{0x6A, 0x82}));
  EXPECT_EQ(host_.Exchange(channel, 0x90, std::vector<uint8_t>{0x06, 0xA0})->payload,
            std::vector<uint8_t>{0x31});
  // Drop sends no answer at all, so the 50 ms Exchange gets nothing.
  EXPECT_FALSE(host_.Exchange(channel, 0x90, std::vector<uint8_t>{0x01, 0xA0}, 50).has_value());
}

TEST(SimulatedKeyEnumeration, ProfilesShapeTheInterfaces) {
  SimulatedKey key;
  // The default profile exposes one interface with 65-byte input and output reports.
  std::vector<transport::HidInterfaceInfo> infos = key.Enumerate();
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].vendorId, 0x1915);
  EXPECT_EQ(infos[0].productId, 0x521F);
  EXPECT_EQ(infos[0].usagePage, 0xF1D0);
  EXPECT_EQ(infos[0].usage, 1);
  EXPECT_EQ(infos[0].productName, "Tolvane Demo Key");
  size_t in = 0, out = 0;
  const transport::HidHandle handle = key.Open(infos[0].path, transport::OpenMode::kRead);
  ASSERT_NE(handle, transport::kInvalidHandle);
  ASSERT_TRUE(key.GetReportLengths(handle, &in, &out));
  EXPECT_EQ(in, 65u);
  EXPECT_EQ(out, 65u);

  // A keyboard interface beside the FIDO one never answers.
  SimKeyConfig config = DemoProfile();
  // The keyboard interface is copied from the FIDO one, given its own path and usage, and inserted
  // first. SimHost opens it by path, and its INIT gets no answer within 20 ms.
  SimInterface keyboard = config.interfaces[0];
  keyboard.info.path = "sim:kbd";
  keyboard.info.usagePage = 0x01;
  keyboard.info.usage = 6;
  keyboard.fido = false;
  config.interfaces.insert(config.interfaces.begin(), keyboard);
  SimulatedKey twoInterfaces(config);
  ASSERT_EQ(twoInterfaces.Enumerate().size(), 2u);
  SimHost keyboardHost(twoInterfaces, "sim:kbd");
  EXPECT_TRUE(keyboardHost.Send(protocol::kBroadcastChannel, 0x86, std::vector<uint8_t>(8, 1)));
  EXPECT_FALSE(keyboardHost.ReadPacket(20).has_value());

  // With no interfaces, enumeration is empty and opening "sim:0" fails.
  config.interfaces.clear();
  SimulatedKey absent(config);
  EXPECT_TRUE(absent.Enumerate().empty());
  EXPECT_EQ(absent.Open("sim:0", transport::OpenMode::kRead), transport::kInvalidHandle);
}

}  // namespace
}  // namespace tolvane::simkey
