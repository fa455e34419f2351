/*
 * Runs ReadKeyConfiguration against a simulated key reached through the HID device list. It checks
 * both the items returned and the exact APDU sequence the key received. Each test starts from a
 * selected key whose configuration block holds one item. A test may refuse the primary or fallback
 * read command, or resize the block. Results are compared with the primary command alone or the
 * primary followed by the fallback.
 */
#include "config/key_configuration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "protocol/ctaphid.h"
#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "transport/hid_device_list.h"

namespace tolvane::config {
namespace {

using ApduBytes = std::vector<uint8_t>;

// Both read commands are copied into byte vectors so they compare directly with SentApdus()
// entries.
const ApduBytes kPrimary(ConfigReadCommand.begin(), ConfigReadCommand.end());
const ApduBytes kFallback(ConfigReadFallbackCommand.begin(), ConfigReadFallbackCommand.end());

// The simulated key, selected, with a one-item configuration block.
class KeyConfigurationTest : public testing::Test {
 protected:
  void SetUp() override {
    simkey::SimKeyConfig config = simkey::DemoProfile();
    // After two zero bytes comes tag 0x84 with three value bytes, 01 02 03, which the tests expect
    // to decode as "1.2.3".
    config.configBlock = {0x00, 0x00, 0x84, 0x03, 0x01, 0x02, 0x03};
    key = std::make_shared<simkey::SimulatedKey>(config);
    session.SetPort(key);
    session.SetTransportReady(true);
    // Enumeration has to run before SelectDevice; index 0 is then the simulated key set as the
    // port.
    transport::EnumerateDevices(session);
    ASSERT_EQ(transport::SelectDevice(session, 0, 0), transport::Selection::kSelected);
  }

  // The APDUs the key received, in order.
  std::vector<ApduBytes> SentApdus() const {
    std::vector<ApduBytes> apdus;
    for (const auto& request : key->Requests()) {
      // Only CTAPHID_MSG requests carry APDUs; other HID commands are skipped so the list holds
      // APDUs alone.
      if (request.command == protocol::kCtapHidMsg) apdus.push_back(request.payload);
    }
    return apdus;
  }

  std::shared_ptr<simkey::SimulatedKey> key;
  transport::HidDeviceList session;
};

TEST_F(KeyConfigurationTest, ReadsWithTheFirstCommand) {
  const std::vector<model::ConfigurationItem> items = ReadKeyConfiguration(session.session());
  // A primary read that succeeds sends exactly one APDU and never tries the fallback.
  EXPECT_EQ(SentApdus(), std::vector<ApduBytes>{kPrimary});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].tag, 0x84);
  EXPECT_EQ(items[0].decoded, std::vector<std::string>{"1.2.3"});
}

TEST_F(KeyConfigurationTest, RefusedFirstCommandFallsBack) {
  key->UpdateConfig([](simkey::SimKeyConfig& c) { c.configReadPrimary = false; });
  const std::vector<model::ConfigurationItem> items = ReadKeyConfiguration(session.session());
  // A refused primary read is retried once with the fallback, and the items come from that reply.
  EXPECT_EQ(SentApdus(), (std::vector<ApduBytes>{kPrimary, kFallback}));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].value, (std::vector<uint8_t>{0x01, 0x02, 0x03}));
  EXPECT_EQ(items[0].decoded, std::vector<std::string>{"1.2.3"});
}

TEST_F(KeyConfigurationTest, BothRefusedGiveNoItems) {
  key->UpdateConfig([](simkey::SimKeyConfig& c) {
    c.configReadPrimary = false;
    c.configReadFallback = false;
  });
  EXPECT_TRUE(ReadKeyConfiguration(session.session()).empty());
  // With both commands refused there is no third attempt, and the result is empty rather than an
  // error item.
  EXPECT_EQ(SentApdus(), (std::vector<ApduBytes>{kPrimary, kFallback}));
}

// A block larger than the 512 bytes we keep is refused by the gateway, not cut or overrun.
TEST_F(KeyConfigurationTest, OversizedBlockGivesNoItems) {
  key->UpdateConfig([](simkey::SimKeyConfig& c) {
    // The block is 513 bytes, one over the limit. Tag 0x91 at index 2 puts an item in it, so an
    // empty result comes from the size refusal and not from an empty block.
    c.configBlock.assign(513, 0x00);
    c.configBlock[2] = 0x91;
  });
  EXPECT_TRUE(ReadKeyConfiguration(session.session()).empty());
  EXPECT_EQ(SentApdus(), (std::vector<ApduBytes>{kPrimary, kFallback}));
}

// Exactly 512 bytes still fit, and the last item is read to the block's end.
TEST_F(KeyConfigurationTest, FullBlockIsReported) {
  key->UpdateConfig([](simkey::SimKeyConfig& c) {
    c.configBlock.assign(512, 0x00);
    // Tag 0x94 at index 509, length 1 at 510, and the value byte at 511 is the block's last byte,
    // so the item ends exactly at 512.
    c.configBlock[509] = 0x94;
    c.configBlock[510] = 0x01;
    c.configBlock[511] = 0xA1;
  });
  const std::vector<model::ConfigurationItem> items = ReadKeyConfiguration(session.session());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].decoded, std::vector<std::string>{"USB \\ NFC \\ Smart card (ISO7816) "});
}

}  // namespace
}  // namespace tolvane::config
