#include "transport/replay_port.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "protocol/ctap2.h"
#include "protocol/ctaphid.h"
#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "support/fake_ports.h"
#include "transport/gateway.h"
#include "transport/recording_format.h"
#include "transport/recording_port.h"
#include "transport/recording_sink.h"
#include "ui/window_logic.h"

namespace tolvane::transport {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The four lists as rendered rows.
struct Lists {
  Rows hardware, fido2, u2f, keyInfo;
  bool operator==(const Lists&) const = default;
};

Lists ListsOf(model::WindowState& state) {
  return {state.hardwareList.Snapshot(), state.fido2List.Snapshot(), state.u2fList.Snapshot(),
          state.keyInfoList.Snapshot()};
}

// A survey and both fetches on `port`, as the window does them; the lists after it.
Lists RunSession(std::shared_ptr<HidPort> port) {
  HidDeviceList session(std::move(port));
  test_support::FakePorts ports;
  ui::WindowLogic logic(session, ports.prompts, ports.shell, ports.clock);
  ports.prompts.ScriptAnswer(true);
  ports.prompts.ScriptAnswer(true);
  EXPECT_EQ(logic.GetDeviceState("", ""), survey::SurveyOutcome::kSurveyed);
  EXPECT_GT(logic.FetchFido2().certificatesRendered, 0);
  EXPECT_GT(logic.FetchU2f().certificatesRendered, 0);
  CloseAllDevices(session);
  return ListsOf(logic.state());
}

std::unique_ptr<ReplayPort> ReplayOf(const std::string& text) {
  Recording recording;
  std::string error;
  EXPECT_TRUE(ParseRecording(text, &recording, &error)) << error;
  auto replay = ReplayPort::Create(recording, &error);
  EXPECT_TRUE(replay) << error;
  return replay;
}

TEST(ReplayPortTest, ASessionPlayedBackGivesTheListsOfTheLiveOne) {
  // Without a PIN, so that nothing is left out and the whole session can come back. The same
  // key serves both runs, so its attestation certificate is the same.
  simkey::SimKeyConfig config = simkey::DemoProfile();
  config.pinSet = false;
  auto key = std::make_shared<simkey::SimulatedKey>(config);
  std::string text;
  auto recorder = std::make_shared<RecordingPort>(key, std::make_unique<testing::StringSink>(&text),
                                                  "1.0", "2026-01-01T00:00:00Z");
  const Lists live = RunSession(recorder);
  ASSERT_TRUE(recorder->Finish());

  auto replay = ReplayOf(text);
  ASSERT_TRUE(replay);
  const Lists replayed = RunSession(std::shared_ptr<HidPort>(replay.release()));
  EXPECT_EQ(replayed.hardware, live.hardware);
  EXPECT_EQ(replayed.fido2, live.fido2);
  EXPECT_EQ(replayed.u2f, live.u2f);
  EXPECT_EQ(replayed.keyInfo, live.keyInfo);
  EXPECT_GT(live.fido2.size(), 2u);  // certificate rows, not only the tips
}

// A recording of one getInfo and one getPINToken on the demo key, and a session on its replay.
class ReplayedRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto key = std::make_shared<simkey::SimulatedKey>(simkey::DemoProfile());
    std::string text;
    {
      auto recorder = std::make_shared<RecordingPort>(
          key, std::make_unique<testing::StringSink>(&text), "1.0", "2026-01-01T00:00:00Z");
      HidDeviceList live(recorder);
      Select(live);
      EXPECT_EQ(Send(live, {protocol::kCtap2GetInfo}), 0);
      EXPECT_EQ(Send(live, kGetKeyAgreement), 0);
      CloseAllDevices(live);
      ASSERT_TRUE(recorder->Finish());
    }
    auto replay = ReplayOf(text);
    ASSERT_TRUE(replay);
    replay_ = replay.get();
    session_.SetPort(std::shared_ptr<HidPort>(replay.release()));
    Select(session_);
  }

  static void Select(HidDeviceList& list) {
    list.SetTransportReady(true);
    EnumerateDevices(list);
    ASSERT_EQ(SelectDevice(list, 0, 0), transport::Selection::kSelected);
  }

  // 0 with the payload kept, or the code of the failure (the key's status, the CTAPHID error).
  int64_t Send(HidDeviceList& list, const std::vector<uint8_t>& request) {
    const base::Result<base::SecureBuffer> payload = SendSecretCborCommand(list.session(), request);
    payload_.clear();
    if (!payload) return payload.failure().code;
    payload_.assign(payload->data(), payload->data() + payload->size());
    payloadLength_ = payload_.size();
    return 0;
  }

  const std::vector<uint8_t> kGetKeyAgreement = {0x06, 0xA2, 0x01, 0x01, 0x02, 0x02};
  HidDeviceList session_;
  ReplayPort* replay_ = nullptr;
  std::vector<uint8_t> payload_;
  size_t payloadLength_ = 0;
};

TEST_F(ReplayedRequestsTest, ARecordedRequestGetsItsAnswerAgainAndAgain) {
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Send(session_, {protocol::kCtap2GetInfo}), 0);
    EXPECT_GT(payloadLength_, 50u);
  }
  EXPECT_TRUE(replay_->Failures().empty());
}

TEST_F(ReplayedRequestsTest, AnAnswerLeftOutComesBackAsItsStatusAlone) {
  EXPECT_EQ(Send(session_, kGetKeyAgreement), 0);
  EXPECT_EQ(payloadLength_, 0u);
  ASSERT_EQ(replay_->Failures().size(), 1u);
  EXPECT_NE(replay_->Failures()[0].find("left out of the recording"), std::string::npos);
}

TEST_F(ReplayedRequestsTest, ARequestNotRecordedFailsWithTheReason) {
  // The gateway hands on the code of the error frame that stood in for an answer.
  EXPECT_EQ(Send(session_, {protocol::kCtap2Reset}), protocol::kCtapHidErrOther);
  ASSERT_EQ(replay_->Failures().size(), 1u);
  EXPECT_EQ(replay_->Failures()[0],
            "no recorded answer for CTAPHID command 0x90 (CTAP2 command 0x07) with a 1-byte "
            "payload");
  // The session goes on: the next recorded request is still answered.
  session_.StartJob();
  EXPECT_EQ(Send(session_, {protocol::kCtap2GetInfo}), 0);
}

TEST(ReplayPortTest, RefusesARecordingItCannotPlay) {
  Recording recording;
  std::string error;
  EXPECT_FALSE(ReplayPort::Create(recording, &error));
  EXPECT_EQ(error, "the recording holds no device");
  recording.header.device = HidInterfaceInfo{};
  recording.header.inputLength = 65;
  recording.header.outputLength = 64;
  EXPECT_FALSE(ReplayPort::Create(recording, &error));
  EXPECT_NE(error.find("not 65"), std::string::npos) << error;
}

}  // namespace
}  // namespace tolvane::transport
