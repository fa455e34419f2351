// The whole tool against a software authenticator reached over UDP: the simulated key, put behind
// a loopback UDP socket the way firmware simulators expose themselves, must give the same lists
// as the simulated key in process.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "support/fake_ports.h"
#include "support/free_udp_port.h"
#include "support/private_tmpdir.h"
#include "support/udp_key_bridge.h"
#include "survey/device_survey.h"
#include "transport/hid_device_list.h"
#include "transport/udp_port.h"
#include "ui/window_logic.h"

namespace tolvane::ui {
namespace {

using test_support::UdpKeyBridge;

std::vector<std::vector<model::ReportList::Row>> SurveyAndFetch(
    std::shared_ptr<transport::HidPort> port) {
  test_support::PrivateTmpdir certificateFiles;  // removed with what the fetch wrote
  transport::HidDeviceList devices(std::move(port));
  test_support::ScriptedPrompts prompts;
  test_support::RecordingShell shell;
  test_support::FakeClock clock;
  prompts.ScriptAnswer(true);  // the question before the fetch
  WindowLogic logic(devices, prompts, shell, clock);
  logic.GetDeviceState("", "");
  logic.FetchU2f();
  std::vector<std::vector<model::ReportList::Row>> lists;
  for (model::ReportList* list :
       {&logic.state().hardwareList, &logic.state().u2fList, &logic.state().keyInfoList}) {
    lists.push_back(list->Snapshot());
  }
  return lists;
}

TEST(UdpAuthenticatorTest, SurveyAndU2fFetchMatchTheKeyInProcess) {
  UdpKeyBridge bridge;
  ASSERT_NE(bridge.port(), 0);
  std::string error;
  std::shared_ptr<transport::HidPort> udp =
      transport::UdpPort::Create("127.0.0.1", bridge.port(), 0, &error);
  ASSERT_NE(udp, nullptr) << error;
  auto overUdp = SurveyAndFetch(udp);
  const auto inProcess = SurveyAndFetch(std::make_shared<simkey::SimulatedKey>());

  // Only the identity rows differ: the UDP port names itself, with the simulator's ids.
  ASSERT_GE(overUdp[0].size(), 4u);
  EXPECT_EQ(overUdp[0][0][1],
            "Software authenticator (127.0.0.1:" + std::to_string(bridge.port()) + ")");
  EXPECT_EQ(overUdp[0][3][1], "0000");
  for (int row = 0; row < 4; ++row) overUdp[0][row] = inProcess[0][row];
  EXPECT_EQ(overUdp[0], inProcess[0]);
  EXPECT_EQ(overUdp[2], inProcess[2]);
  // The certificates are made afresh by each key; their block's shape and verdict must agree.
  ASSERT_EQ(overUdp[1].size(), inProcess[1].size());
  EXPECT_EQ(overUdp[1].back(), (model::ReportList::Row{"Verify Result", "YES"}));
}

TEST(UdpAuthenticatorTest, NothingListeningIsAKeyThatDidNotAnswer) {
  std::string error;
  std::shared_ptr<transport::HidPort> udp =
      transport::UdpPort::Create("127.0.0.1", test_support::FreeUdpPort(), 0, &error);
  ASSERT_NE(udp, nullptr) << error;
  transport::HidDeviceList devices(udp);
  test_support::FakePorts ports;
  WindowLogic logic(devices, ports.prompts, ports.shell, ports.clock);

  EXPECT_EQ(logic.GetDeviceState("", ""), survey::SurveyOutcome::kKeyDidNotAnswer);
  EXPECT_TRUE(devices.keyResponse().unresponsive) << "the refused INIT ends the survey's traffic";
  EXPECT_EQ(ports.prompts.TextsOf(test_support::ScriptedPrompts::Kind::kWarning),
            std::vector<std::string>{survey::kKeyDidNotAnswerText});
  // The port's own identity rows are there, and are no sign of a survey.
  EXPECT_EQ(logic.state().hardwareList.GetCellText(0, 0), "Device name");
  EXPECT_EQ(logic.state().keyInfoList.RowCount(), 0);
}

}  // namespace
}  // namespace tolvane::ui
