// `tolvane devices --all` and the no-key lines of `tolvane report`, on a fake port with one
// accepted key, one of another maker and one the system refuses.

#include "interface_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "survey/no_key_diagnosis.h"
#include "transport/fake_hid_port.h"
#include "transport/hid_device_list.h"

namespace tolvane::app {
namespace {

using transport::testing::FakeHidPort;
using transport::testing::MakeInterface;

// Says found only for /dev/hidraw5, with root:root mode 0600 and user alice (uid 1000). From these
// facts the diagnosis builds its indented line about groups and ACL.
class FedProbe : public transport::DeviceNodeProbe {
 public:
  transport::DeviceNodeFacts Probe(const std::string& path) override {
    transport::DeviceNodeFacts facts;
    facts.found = path == "/dev/hidraw5";
    facts.ownerName = "root";
    facts.groupName = "root";
    facts.mode = 0600;
    facts.userUid = 1000;
    facts.userName = "alice";
    return facts;
  }
};

class InterfaceOutputTest : public ::testing::Test {
 protected:
  // With accepted set, hidraw1 is added under a vendor on the accepted list. hidraw3's 0xABCD is
  // not on that list, so it shows as another maker's. hidraw5 has an accepted vendor but fails to
  // open with EACCES, so it shows as permission denied.
  void Enumerate(bool accepted) {
    auto port = std::make_shared<FakeHidPort>();
    if (accepted) port->AddInterface(MakeInterface("/dev/hidraw1", 0x1209, 0x0001, 0xF1D0, "Ours"));
    port->AddInterface(MakeInterface("/dev/hidraw3", 0xABCD, 0x1234, 0xF1D0, "Name"));
    port->AddRefusingInterface(MakeInterface("/dev/hidraw5", 0x1209, 0x0002, 0xF1D0, "Locked"),
                               EACCES);
    session_.SetPort(port);
    session_.SetAcceptedVendorIds(0x1209, 0xF1D0);
    session_.SetTransportReady(true);
    // Enumeration fills session_.interfaces() in the order the port added them, which the row
    // order below relies on.
    transport::EnumerateDevices(session_);
  }

  transport::HidDeviceList session_;
};

TEST_F(InterfaceOutputTest, TextHasOneRowPerFidoInterface) {
  Enumerate(true);
  // Columns are padded to their widest cell. Only the refused interface has a Reason, which is the
  // system's text for EACCES.
  EXPECT_EQ(FormatInterfacesText(session_.interfaces()),
            "ID        | Product | Path         | State             | Reason\n"
            "1209:0001 | Ours    | /dev/hidraw1 | accepted          |\n"
            "ABCD:1234 | Name    | /dev/hidraw3 | other maker       |\n"
            "1209:0002 | Locked  | /dev/hidraw5 | permission denied | Permission denied\n");
  // An empty list gives one sentence in place of an empty table.
  EXPECT_EQ(FormatInterfacesText({}), "No FIDO HID interface found.\n");
}

TEST_F(InterfaceOutputTest, JsonCarriesStateAndReason) {
  Enumerate(true);
  const auto json = nlohmann::json::parse(FormatInterfacesJson(session_.interfaces()));
  // Index 1 is hidraw3 and index 2 is hidraw5, following the order in which they were added.
  ASSERT_EQ(json["interfaces"].size(), 3u);
  EXPECT_EQ(json["interfaces"][1]["vendorIdHex"], "ABCD");
  EXPECT_EQ(json["interfaces"][1]["state"], "other maker");
  EXPECT_FALSE(json["interfaces"][1]["makersKey"].get<bool>());
  // With no reason, the key holds null rather than being left out.
  EXPECT_TRUE(json["interfaces"][1]["reason"].is_null());
  EXPECT_EQ(json["interfaces"][2]["state"], "permission denied");
  EXPECT_EQ(json["interfaces"][2]["reason"], "Permission denied");
  EXPECT_EQ(json["schemaVersion"], 2);
}

TEST_F(InterfaceOutputTest, ReportWithoutAcceptedKeySaysWhyForEachInterface) {
  // With no accepted key, each interface that was seen gets a line saying why it was not used. The
  // refused one also gets the probe's detail line, indented by two spaces, and its main wording
  // differs on Windows.
  Enumerate(false);
  FedProbe probe;
  EXPECT_EQ(
      survey::DiagnoseNoKey(session_.interfaces(), probe, survey::DiagnosisAudience::kCommandLine),
      (std::vector<std::string>{
          "ABCD:1234 \"Name\" is another maker's key: add --any-vendor",
#ifdef _WIN32
          "/dev/hidraw5: permission denied: Windows lets only a program run as administrator "
          "read a security key; right-click Command Prompt, choose \"Run as administrator\" and "
          "run tolvane there",
#else
          "/dev/hidraw5: permission denied: your user may not open it; see \"Using a real "
          "key\" in the README",
#endif
          "  /dev/hidraw5 is root:root mode 0600; you (alice) are not in group root; it "
          "has no ACL, so no uaccess grant applies to you"}));
}

}  // namespace
}  // namespace tolvane::app
