/*
 * Gives each test one fake HID port holding a single interface at kPath with a simulated CTAPHID
 * key behind it, enumerated and selected as device 0 of a HidDeviceList before the test body runs.
 * Tests read what the list sent by splitting the port's recorded writes on the channel each report
 * carries.
 */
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

  // The interface is added and the key attached to it before EnumerateDevices, so the enumeration
  // finds it; a failed ASSERT here ends SetUp and with it the test.
  void SetUp() override {
    port = std::make_shared<FakeHidPort>();
    port->AddInterface(MakeInterface(kPath, 0x1915, 0x521F));
    key = std::make_unique<FakeCtapHidKey>(*port, kPath);
    list().SetPort(port);
    list().SetTransportReady(true);
    EnumerateDevices(list());
    ASSERT_EQ(SelectDevice(list(), 0, 0), transport::Selection::kSelected);
  }

  HidDeviceList& list() { return session_; }
  const HidDeviceList& list() const { return session_; }
  HidDeviceList session_;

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
      if (ChannelOf(w.report) == protocol::kBroadcastChannel) out.push_back(w.report);
    }
    return out;
  }

  std::shared_ptr<FakeHidPort> port;
  std::unique_ptr<FakeCtapHidKey> key;
};

}  // namespace tolvane::transport::testing
