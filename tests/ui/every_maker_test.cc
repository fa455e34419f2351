// The window's logic with another maker's key: what it says when the key is not taken, and the
// survey and both fetches once every maker is accepted.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "support/fake_ports.h"
#include "survey/device_survey.h"
#include "transport/device_node_probe.h"
#include "transport/hid_device_list.h"
#include "ui/window_logic.h"

namespace tolvane::ui {
namespace {

// Reports default DeviceNodeFacts for every path.
class NoNodeProbe : public transport::DeviceNodeProbe {
 public:
  transport::DeviceNodeFacts Probe(const std::string& /*path*/) override { return {}; }
};

class EveryMakerTest : public ::testing::Test {
 protected:
  EveryMakerTest() {
    simkey::SimKeyConfig config = simkey::DemoProfile();
    // With the IDs changed to 1234:5678, the survey gives kNoKey until SetAcceptAnyVendor(true),
    // and the diagnosis quotes these IDs with the key's name.
    config.interfaces[0].info.vendorId = 0x1234;
    config.interfaces[0].info.productId = 0x5678;
    key_ = std::make_shared<simkey::SimulatedKey>(std::move(config));
    session_.SetPort(key_);
    logic_.SetDeviceNodeProbe(std::make_shared<NoNodeProbe>());
  }
  // Deletes any certificate files the fetches wrote, found through the paths kept in the window
  // state.
  ~EveryMakerTest() override {
    for (const std::string* path :
         {&logic_.state().Fido2CertFilePath, &logic_.state().U2fCertFilePath}) {
      if (!path->empty()) std::remove(path->c_str());
    }
  }

  std::shared_ptr<simkey::SimulatedKey> key_;
  transport::HidDeviceList session_;
  test_support::FakePorts ports_;
  WindowLogic logic_{session_, ports_.prompts, ports_.shell, ports_.clock};
};

TEST_F(EveryMakerTest, WindowIsToldWhichMenuItemTakesTheKey) {
  EXPECT_EQ(logic_.GetDeviceState("", ""), survey::SurveyOutcome::kNoKey);
  EXPECT_EQ(logic_.NoKeyDiagnosis(),
            std::vector<std::string>{"1234:5678 \"Tolvane Demo Key\" is another maker's key: "
                                     "choose \"Keys of every maker\" in the menu"});
}

TEST_F(EveryMakerTest, BothFetchesWorkOnAnotherMakersKey) {
  logic_.SetAcceptAnyVendor(true);
  ASSERT_EQ(logic_.GetDeviceState("", ""), survey::SurveyOutcome::kSurveyed);
  EXPECT_TRUE(logic_.NoKeyDiagnosis().empty());

  // Scripted answers are used in order: the FIDO2 fetch takes a confirmation and then the PIN,
  // while the U2F fetch takes only a confirmation.
  ports_.prompts.ScriptAnswer(true);
  ports_.prompts.ScriptPin("123456");
  const attestation::FetchResult fido2 = logic_.FetchFido2();
  EXPECT_GT(fido2.certificatesRendered, 0);
  EXPECT_EQ(fido2.outcome, attestation::FetchOutcome::kRendered);

  ports_.prompts.ScriptAnswer(true);
  const attestation::FetchResult u2f = logic_.FetchU2f();
  EXPECT_GT(u2f.certificatesRendered, 0);
  EXPECT_EQ(u2f.outcome, attestation::FetchOutcome::kRendered);
}

}  // namespace
}  // namespace tolvane::ui
