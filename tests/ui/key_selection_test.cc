// The window's choice among several keys, on two simulated keys behind one port: what a survey
// shows after SelectKey, Refresh, an arrival and a removal, and the selector's entries.

#include "ui/key_selection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "protocol/ctaphid.h"
#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "support/fake_ports.h"
#include "transport/combined_port.h"
#include "transport/hid_device_list.h"
#include "ui/window_logic.h"

namespace tolvane::ui {
namespace {

constexpr uint16_t kOtherProductId = 0x0407;

std::shared_ptr<simkey::SimulatedKey> KeyNamed(const std::string& path, const std::string& name,
                                               const std::string& serial, uint16_t productId) {
  simkey::SimKeyConfig config = simkey::DemoProfile();
  config.interfaces.at(0).info.path = path;
  config.interfaces.at(0).info.productName = name;
  config.interfaces.at(0).info.serial = serial;
  config.interfaces.at(0).info.productId = productId;
  return std::make_shared<simkey::SimulatedKey>(std::move(config));
}

// The name a USB device interface of these ids has in a device event.
std::string InterfaceName(uint16_t productId) {
  return base::Format("USB\\VID_%04X&PID_%04X#/devices/usb1/1-2", simkey::kDemoVendorId, productId);
}

class KeySelectionTest : public ::testing::Test {
 protected:
  // The first key is the demo key's model; the second another model of the same maker unless
  // `sameModel`, where only the path tells them apart.
  void Plug(bool sameModel) {
    first_ = KeyNamed("sim:first", "First Key", "F-100", simkey::kDemoProductId);
    second_ = KeyNamed("sim:second", "Second Key", "",
                       sameModel ? simkey::kDemoProductId : kOtherProductId);
    // Every product of the demo key's vendor, as for the maker's own vendor ids.
    session_.SetAcceptedVendorIds(simkey::kDemoVendorId, simkey::kDemoVendorId);
    session_.SetPort(std::make_shared<transport::CombinedPort>(
        std::vector<std::shared_ptr<transport::HidPort>>{first_, second_}));
  }

  // What a device event of the key with `productId` surveys, after its pause.
  survey::SurveyOutcome Event(uint32_t eventType, uint16_t productId) {
    const DeviceEventTarget target =
        WindowLogic::ParseDeviceEvent(eventType, InterfaceName(productId));
    EXPECT_TRUE(target.survey);
    return logic_.SurveyDeviceEvent(target);
  }

  std::string Shown() {
    return logic_.state().report.surveyedKey ? logic_.state().report.surveyedKey->productName
                                             : "(none)";
  }

  // The selector's entries as "label*" for the shown one.
  std::vector<std::string> Entries() {
    std::vector<std::string> texts;
    for (const KeyEntry& entry : logic_.PresentKeys()) {
      texts.push_back(entry.label + (entry.shown ? "*" : ""));
    }
    return texts;
  }

  std::shared_ptr<simkey::SimulatedKey> first_;
  std::shared_ptr<simkey::SimulatedKey> second_;
  transport::HidDeviceList session_;
  test_support::FakePorts ports_;
  WindowLogic logic_{session_, ports_.prompts, ports_.shell, ports_.clock};
};

TEST_F(KeySelectionTest, SelectKeySurveysTheChosenKeyAndRefreshKeepsIt) {
  Plug(false);
  ASSERT_EQ(logic_.Refresh(), survey::SurveyOutcome::kSurveyed);
  EXPECT_EQ(Shown(), "First Key");
  EXPECT_EQ(Entries(),
            (std::vector<std::string>{"First Key \u2014 F-100*", "Second Key \u2014 sim:second"}));

  const KeyIdentity second = logic_.PresentKeys().at(1).identity;
  EXPECT_EQ(second, (KeyIdentity{"sim:second", ""}));
  ASSERT_EQ(logic_.SelectKey(second), survey::SurveyOutcome::kSurveyed);
  EXPECT_EQ(Shown(), "Second Key");
  EXPECT_EQ(session_.selected().path, "sim:second");
  EXPECT_EQ(Entries(),
            (std::vector<std::string>{"First Key \u2014 F-100", "Second Key \u2014 sim:second*"}));

  ASSERT_EQ(logic_.Refresh(), survey::SurveyOutcome::kSurveyed);
  EXPECT_EQ(Shown(), "Second Key");
  // So does the window's command for it, with the survey's status line.
  EXPECT_EQ(logic_.Run(
                {WindowCommand::kSelectKey, 0, -1, -1, {"sim:first", "F-100"}},
                [] {
                  return TimeOfDay{9, 8, 7};
                },
                "\n"),
            "Surveyed First Key at 09:08:07");
  EXPECT_EQ(Shown(), "First Key");
}

TEST_F(KeySelectionTest, AChoiceGoneBeforeItsSurveyLeavesTheShownKey) {
  Plug(false);
  ASSERT_EQ(logic_.SelectKey({"sim:second", ""}), survey::SurveyOutcome::kSurveyed);
  second_->Unplug();
  first_->Unplug();
  first_->Plug();
  // The user picked the first key from a list that had it, but it has changed meanwhile.
  ASSERT_EQ(logic_.SelectKey({"sim:gone", ""}), survey::SurveyOutcome::kSurveyed);
  EXPECT_EQ(Shown(), "First Key");
}

// Two keys of one model: the event's ids name both; the arrived one is the path the previous
// survey did not see, though the selection by ids would take the last match.
TEST_F(KeySelectionTest, AnArrivalShowsTheArrivedKey) {
  Plug(true);
  first_->Unplug();
  ASSERT_EQ(logic_.Refresh(), survey::SurveyOutcome::kSurveyed);
  EXPECT_EQ(Shown(), "Second Key");

  first_->Plug();
  ASSERT_EQ(Event(kDeviceArrival, simkey::kDemoProductId), survey::SurveyOutcome::kSurveyed);
  EXPECT_EQ(Shown(), "First Key");
  EXPECT_EQ(Entries(),
            (std::vector<std::string>{"First Key \u2014 F-100*", "Second Key \u2014 sim:second"}));
  // It stays the choice.
  ASSERT_EQ(logic_.Refresh(), survey::SurveyOutcome::kSurveyed);
  EXPECT_EQ(Shown(), "First Key");
}

TEST_F(KeySelectionTest, RemovingTheShownKeyMovesToTheOther) {
  Plug(false);
  ASSERT_EQ(logic_.SelectKey({"sim:second", ""}), survey::SurveyOutcome::kSurveyed);
  second_->Unplug();
  ASSERT_EQ(Event(kDeviceRemoveComplete, kOtherProductId), survey::SurveyOutcome::kSurveyed);
  EXPECT_EQ(Shown(), "First Key");
  EXPECT_EQ(Entries(), std::vector<std::string>{"First Key \u2014 F-100*"});

  // The last one gone: no key, as with one key.
  first_->Unplug();
  EXPECT_EQ(Event(kDeviceRemoveComplete, simkey::kDemoProductId), survey::SurveyOutcome::kNoKey);
  EXPECT_TRUE(Entries().empty());
}

TEST_F(KeySelectionTest, RemovingTheOtherKeyKeepsTheShownOne) {
  Plug(false);
  for (const bool shownFirst : {true, false}) {
    SCOPED_TRACE(shownFirst ? "first shown" : "second shown");
    first_->Plug();
    second_->Plug();
    ASSERT_EQ(logic_.SelectKey({shownFirst ? "sim:first" : "sim:second", ""}),
              survey::SurveyOutcome::kSurveyed);
    (shownFirst ? second_ : first_)->Unplug();
    ASSERT_EQ(Event(kDeviceRemoveComplete, shownFirst ? kOtherProductId : simkey::kDemoProductId),
              survey::SurveyOutcome::kSurveyed);
    EXPECT_EQ(Shown(), shownFirst ? "First Key" : "Second Key");
    ASSERT_EQ(logic_.PresentKeys().size(), 1u);
    EXPECT_TRUE(logic_.PresentKeys()[0].shown);
  }
}

// One key: a device event selects by its ids, as it always did, so an event of another device
// finds no key.
TEST_F(KeySelectionTest, WithOneKeyAnEventSelectsByItsIds) {
  Plug(false);
  second_->Unplug();
  ASSERT_EQ(logic_.Refresh(), survey::SurveyOutcome::kSurveyed);
  EXPECT_EQ(Event(kDeviceArrival, kOtherProductId), survey::SurveyOutcome::kNoKey);
  EXPECT_EQ(Event(kDeviceRemoveComplete, simkey::kDemoProductId), survey::SurveyOutcome::kSurveyed);
  EXPECT_EQ(Shown(), "First Key");
}

// A key's identity outlives its path: a key moved to another port is found by its serial, unless
// that serial is not one key's.
TEST(FindKey, ByPathUnlessTheSerialsDisagreeElseByAUniqueSerial) {
  auto record = [](const std::string& path, const std::string& serial) {
    transport::DeviceRecord r;
    r.path = path;
    r.serial = serial;
    r.usagePage = protocol::kFidoUsagePage;
    return r;
  };
  transport::DeviceRecord keyboard = record("hid:kbd", "S1");
  keyboard.usagePage = 1;
  const std::vector<transport::DeviceRecord> records = {keyboard, record("hid:a", "S1"),
                                                        record("hid:b", ""), record("hid:c", "S2"),
                                                        record("hid:d", "S2")};
  const struct {
    KeyIdentity key;
    const char* found;  // nullptr: none
  } cases[] = {
      {{"hid:b", ""}, "hid:b"},
      {{"hid:b", "S9"}, "hid:b"},      // the key reports no serial to compare
      {{"hid:a", "S9"}, nullptr},      // another key at that path now
      {{"hid:moved", "S1"}, "hid:a"},  // the keyboard interface is never a key
      {{"hid:moved", "S2"}, nullptr},  // two keys report it
      {{"hid:moved", ""}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key.path + " " + c.key.serial);
    const transport::DeviceRecord* found = FindKey(records, c.key);
    EXPECT_EQ(found != nullptr ? found->path : "(none)", c.found != nullptr ? c.found : "(none)");
  }
}

}  // namespace
}  // namespace tolvane::ui
