#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "transport/fake_ctaphid_key.h"
#include "transport/fake_hid_port.h"
#include "transport/hid_device_list.h"

namespace tolvane::transport::testing {

// One selected FIDO interface with a CTAPHID key behind it.
class KeyFixture : public ::testing::Test {
 protected:
  static constexpr const char* kPath = "/dev/hidraw-key";

  void SetUp() override {
    list().ResetForTest();
    port = std::make_shared<FakeHidPort>();
    port->AddInterface(MakeInterface(kPath, 0x1915, 0x521F));
    key = std::make_unique<FakeCtapHidKey>(*port, kPath);
    list().SetPort(port);
    TransportReady = true;
    EnumerateDevices();
    ASSERT_EQ(SelectDevice(0, 0), 1);
  }

  void TearDown() override { list().ResetForTest(); }

  static HidDeviceList& list() { return HidDeviceList::Instance(); }

  // Reports written on the key's channel, INITs left out.
  std::vector<Report> ChannelWrites() const {
    std::vector<Report> out;
    for (const auto& w : port->writes()) {
      if (ChannelOf(w.report) == key->channel) out.push_back(w.report);
    }
    return out;
  }

  std::vector<Report> InitWrites() const {
    std::vector<Report> out;
    for (const auto& w : port->writes()) {
      if (ChannelOf(w.report) == kBroadcast) out.push_back(w.report);
    }
    return out;
  }

  std::shared_ptr<FakeHidPort> port;
  std::unique_ptr<FakeCtapHidKey> key;
};

}  // namespace tolvane::transport::testing
