/*
 * Tests how WindowLogic reacts to device-change notifications. ParseDeviceEvent takes the vendor
 * and product ID text out of an interface name and decides whether to survey. OnDeviceChange drops
 * an event of the same type as the one before it. HandleDeviceEvent waits one second on the fake
 * clock before it surveys.
 */
#include <gtest/gtest.h>

#include "support/fake_ports.h"
#include "transport/hid_device_list.h"
#include "ui/window_logic.h"

namespace tolvane::ui {
namespace {

struct EventCase {
  const char* name;
  uint32_t type;
  std::string interfaceName;
  bool survey;
  std::string vendor;
  std::string product;
};

// Only types 0x8000 and 0x8004 survey. The four characters after "VID_" or "PID_" are taken,
// matched case-sensitively and cut short at the end of the name. A 24-character name is ignored,
// while a 31-character one is surveyed.
TEST(DeviceEventTest, IdsFromTheInterfaceName) {
  const std::string tail = "#/devices/pci0000:00/0000:00:14.0/usb1/1-2";
  const EventCase cases[] = {
      {"arrival", 0x8000, "USB\\VID_1915&PID_521F" + tail, true, "1915", "521F"},
      {"removal", 0x8004, "USB\\VID_1209&PID_0001" + tail, true, "1209", "0001"},
      {"no PID_", 0x8000, "USB\\VID_1915&XXX_521F" + tail, true, "1915", ""},
      {"lower case not found", 0x8000, "USB\\vid_1915&pid_521f" + tail, true, "", ""},
      {"name ends early", 0x8000, "xxxxxxxxxxxxxxxxxxxxxxxxxVID_19", true, "19", ""},
      {"24 characters ignored", 0x8000, "VID_1915&PID_521F#abcdef", false, "", ""},
      {"other event type", 0x0007, "USB\\VID_1915&PID_521F" + tail, false, "", ""},
  };
  for (const auto& c : cases) {
    const DeviceEventTarget target = WindowLogic::ParseDeviceEvent(c.type, c.interfaceName);
    EXPECT_EQ(target.survey, c.survey) << c.name;
    EXPECT_EQ(target.vendorIdText, c.vendor) << c.name;
    EXPECT_EQ(target.productIdText, c.product) << c.name;
  }
}

class DeviceChangeTest : public ::testing::Test {
 protected:
  transport::HidDeviceList session_;
  test_support::ScriptedPrompts prompts_;
  test_support::RecordingShell shell_;
  test_support::FakeClock clock_;
};

// Only an event of the same type as the last one is dropped; 0x0007 in between lets 0x8000 through
// again, and LastDeviceEvent holds the last type that passed.
TEST_F(DeviceChangeTest, RepeatedEventTypeIsDroppedAndAnyOtherTypeLetsTheNextThrough) {
  WindowLogic logic(session_, prompts_, shell_, clock_);
  EXPECT_TRUE(logic.OnDeviceChange(0x8000, 0));
  EXPECT_FALSE(logic.OnDeviceChange(0x8000, 0));
  EXPECT_TRUE(logic.OnDeviceChange(0x0007, 0));
  EXPECT_TRUE(logic.OnDeviceChange(0x8000, 0));
  EXPECT_TRUE(logic.OnDeviceChange(0x8004, 0));
  EXPECT_EQ(logic.state().LastDeviceEvent, 0x8004u);
}

// A handled event returns 1 after the fake clock moves on exactly 1000 ms; a name too short to
// parse returns 0 and does not wait.
TEST_F(DeviceChangeTest, HandledEventWaitsOneSecondThenSurveys) {
  WindowLogic logic(session_, prompts_, shell_, clock_);
  const uint32_t before = clock_.NowMs();
  EXPECT_EQ(logic.HandleDeviceEvent(0x8000, "USB\\VID_1915&PID_521F#/devices/usb1/1-2"), 1);
  EXPECT_EQ(clock_.NowMs() - before, 1000u);
  EXPECT_EQ(logic.HandleDeviceEvent(0x8000, "too short"), 0);
  EXPECT_EQ(clock_.NowMs() - before, 1000u);
}

}  // namespace
}  // namespace tolvane::ui
