#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "protocol/ctaphid.h"
#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "transport/hid_device_list.h"

namespace tolvane::survey {

// The simulated key installed as the only HID port, with short exchange limits so that a key
// that stays silent fails an exchange quickly.
class SimKeyFixture : public ::testing::Test {
 protected:
  void SetUp() override { Install(simkey::DemoProfile()); }

  // A fresh session on a new simulated key.
  void Install(simkey::SimKeyConfig config) {
    key_ = std::make_shared<simkey::SimulatedKey>(std::move(config));
    session_ = std::make_unique<transport::HidDeviceList>(key_);
    session_->SetLimits({.silenceTimeoutMs = 300, .keepaliveBudgetMs = 2000});
  }

  transport::HidDeviceList& session() { return *session_; }

  // What the survey does before it talks to the key.
  void SelectFirstKey() {
    session().SetTransportReady(true);
    transport::EnumerateDevices(session());
    ASSERT_EQ(transport::SelectDevice(session(), 0, 0), transport::Selection::kSelected);
  }

  void Edit(const std::function<void(simkey::SimKeyConfig&)>& edit) { key_->UpdateConfig(edit); }

  // The payloads of the CTAPHID MSG requests the key received, in order.
  std::vector<std::vector<uint8_t>> Apdus() const {
    std::vector<std::vector<uint8_t>> apdus;
    for (const simkey::SimRequest& request : key_->Requests()) {
      if (request.command == protocol::kCtapHidMsg) apdus.push_back(request.payload);
    }
    return apdus;
  }

  std::shared_ptr<simkey::SimulatedKey> key_;
  std::unique_ptr<transport::HidDeviceList> session_;
};

// `count` bytes 00 01 02 ...
inline std::vector<uint8_t> Counting(size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

}  // namespace tolvane::survey
