#include "config/key_configuration.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "protocol/ctaphid.h"
#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "transport/hid_device_list.h"

namespace tolvane::config {
namespace {

using ApduBytes = std::vector<uint8_t>;

const ApduBytes kPrimary(ConfigReadCommand.begin(), ConfigReadCommand.end());
const ApduBytes kFallback(ConfigReadFallbackCommand.begin(), ConfigReadFallbackCommand.end());

// The simulated key, selected, with a one-item configuration block.
class KeyConfigurationTest : public testing::Test {
 protected:
  void SetUp() override {
    simkey::SimKeyConfig config = simkey::DemoProfile();
    config.configBlock = {0x00, 0x00, 0x84, 0x03, 0x01, 0x02, 0x03};
    key = std::make_shared<simkey::SimulatedKey>(config);
    session.SetPort(key);
    session.SetTransportReady(true);
    transport::EnumerateDevices(session);
    ASSERT_EQ(transport::SelectDevice(session, 0, 0), transport::Selection::kSelected);
    list.AppendRow("survey row");
  }

  // The APDUs the key received, in order.
  std::vector<ApduBytes> SentApdus() const {
    std::vector<ApduBytes> apdus;
    for (const auto& request : key->Requests()) {
      if (request.command == protocol::kCtapHidMsg) apdus.push_back(request.payload);
    }
    return apdus;
  }

  std::shared_ptr<simkey::SimulatedKey> key;
  transport::HidDeviceList session;
  model::ReportList list{
      model::kKeyInfoListId,
      {{"Tag", 1}, {"Length", 1}, {"Value", 2}, {"Tag Definition", 2}, {"Value Definition", 5}}};
};

TEST_F(KeyConfigurationTest, ReadsWithTheFirstCommand) {
  ShowKeyConfiguration(session.session(), list);
  EXPECT_EQ(SentApdus(), std::vector<ApduBytes>{kPrimary});
  ASSERT_EQ(list.RowCount(), 2);
  EXPECT_EQ(list.GetCellText(1, 0), "84");
  EXPECT_EQ(list.GetCellText(1, 4), "1.2.3");
}

TEST_F(KeyConfigurationTest, RefusedFirstCommandFallsBack) {
  key->UpdateConfig([](simkey::SimKeyConfig& c) { c.configReadPrimary = false; });
  ShowKeyConfiguration(session.session(), list);
  EXPECT_EQ(SentApdus(), (std::vector<ApduBytes>{kPrimary, kFallback}));
  ASSERT_EQ(list.RowCount(), 2);
  EXPECT_EQ(list.GetCellText(1, 2), "01 02 03 ");
  EXPECT_EQ(list.GetCellText(1, 4), "1.2.3");
}

TEST_F(KeyConfigurationTest, BothRefusedWritesNothing) {
  key->UpdateConfig([](simkey::SimKeyConfig& c) {
    c.configReadPrimary = false;
    c.configReadFallback = false;
  });
  ShowKeyConfiguration(session.session(), list);
  EXPECT_EQ(SentApdus(), (std::vector<ApduBytes>{kPrimary, kFallback}));
  ASSERT_EQ(list.RowCount(), 1);
  EXPECT_EQ(list.GetCellText(0, 0), "survey row");
}

// A block larger than the 512 bytes we keep is refused by the gateway, not cut or overrun.
TEST_F(KeyConfigurationTest, OversizedBlockWritesNothing) {
  key->UpdateConfig([](simkey::SimKeyConfig& c) {
    c.configBlock.assign(513, 0x00);
    c.configBlock[2] = 0x91;
  });
  ShowKeyConfiguration(session.session(), list);
  EXPECT_EQ(SentApdus(), (std::vector<ApduBytes>{kPrimary, kFallback}));
  EXPECT_EQ(list.RowCount(), 1);
}

// Exactly 512 bytes still fit, and the last item is read to the block's end.
TEST_F(KeyConfigurationTest, FullBlockIsReported) {
  key->UpdateConfig([](simkey::SimKeyConfig& c) {
    c.configBlock.assign(512, 0x00);
    c.configBlock[509] = 0x94;
    c.configBlock[510] = 0x01;
    c.configBlock[511] = 0xA1;
  });
  ShowKeyConfiguration(session.session(), list);
  ASSERT_EQ(list.RowCount(), 2);
  EXPECT_EQ(list.GetCellText(1, 4), "USB \\ NFC \\ Smart card (ISO7816) ");
}

}  // namespace
}  // namespace tolvane::config
