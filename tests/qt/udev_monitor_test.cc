/*
 * Checks that the udev monitor turns device properties into an interface name and event type that
 * the window logic can parse. Each parameterized case builds a name for one fixed sysfs path from
 * vendor, model and PRODUCT values and compares it with the expected string. It then passes that
 * name back through WindowLogic::ParseDeviceEvent as an arrival, to confirm a survey is requested
 * with the ids the parser recovers. A separate test maps udev action strings to the three event
 * kinds.
 */
#include "ui/qt/udev_monitor.h"

#include <gtest/gtest.h>

#include "ui/window_logic.h"

namespace tolvane::ui::qt {
namespace {

// Every expected name ends with this path after the last '#'.
constexpr char kPath[] = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2";

// A null pointer stands for a udev property that is absent; name becomes the gtest instance
// suffix.
struct NameCase {
  const char* name;
  const char* vendorId;
  const char* modelId;
  const char* product;
  std::string expectedName;
  std::string expectedVendor;  // what the window's parser makes of the name
  std::string expectedProduct;
};

class InterfaceNameTest : public ::testing::TestWithParam<NameCase> {};

// Both the string and the parsed ids are checked, so a name that matches the expected text but no
// longer parses still fails.
TEST_P(InterfaceNameTest, CarriesTheIdsTheParserLooksFor) {
  const NameCase& c = GetParam();
  const std::string name = BuildInterfaceName(c.vendorId, c.modelId, c.product, kPath);
  EXPECT_EQ(name, c.expectedName);
  const DeviceEventTarget target = WindowLogic::ParseDeviceEvent(kDeviceArrival, name);
  // The survey is expected even when no ids could be built, as in the NoIds and GarbledProduct
  // cases.
  EXPECT_TRUE(target.survey);
  EXPECT_EQ(target.vendorIdText, c.expectedVendor);
  EXPECT_EQ(target.productIdText, c.expectedProduct);
}

// Writing "USB#" + kPath would add a pointer to an array, so a std::string is needed for + to
// build the expected names.
const std::string kPathText = kPath;

// Ids come out upper-case and padded to four hex digits. "1209/f1/100" gives VID_1209&PID_00F1.
// When the model is missing, both ids come from PRODUCT even though vendorId is set: "a/521f/527"
// gives 000A and 521F. The six-digit vendor id also falls back to PRODUCT. A non-hex PRODUCT
// leaves only "USB#" and the path.
INSTANTIATE_TEST_SUITE_P(
    Names, InterfaceNameTest,
    ::testing::Values(NameCase{"IdProperties", "1915", "521f", nullptr,
                               "USB#VID_1915&PID_521F#" + kPathText, "1915", "521F"},
                      // On removal udev may only have PRODUCT, whose hex has no leading zeros.
                      NameCase{"ProductOnRemoval", nullptr, nullptr, "1209/f1/100",
                               "USB#VID_1209&PID_00F1#" + kPathText, "1209", "00F1"},
                      NameCase{"ProductWhenModelMissing", "1915", nullptr, "a/521f/527",
                               "USB#VID_000A&PID_521F#" + kPathText, "000A", "521F"},
                      // Without ids the survey takes the first key.
                      NameCase{"NoIds", nullptr, nullptr, nullptr, "USB#" + kPathText, "", ""},
                      NameCase{"GarbledProduct", nullptr, nullptr, "xyz/12", "USB#" + kPathText, "",
                               ""},
                      NameCase{"OverlongId", "123456", "0001", "1209/1/0",
                               "USB#VID_1209&PID_0001#" + kPathText, "1209", "0001"}),
    [](const ::testing::TestParamInfo<NameCase>& param) { return param.param.name; });

// Only "add" and "remove" get their own kinds; every other action, including the empty string, is
// reported as kDevNodesChanged.
TEST(UdevActionTest, AddAndRemoveAreArrivalAndRemovalOthersAreGeneric) {
  EXPECT_EQ(EventTypeForAction("add"), kDeviceArrival);
  EXPECT_EQ(EventTypeForAction("remove"), kDeviceRemoveComplete);
  for (const char* action : {"bind", "unbind", "change", ""}) {
    EXPECT_EQ(EventTypeForAction(action), kDevNodesChanged) << action;
  }
}

}  // namespace
}  // namespace tolvane::ui::qt
