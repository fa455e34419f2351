#pragma once

// A second key beside the demo key: the same maker and profile, its own path, name, serial and
// product id, both behind one port of `session`.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "transport/combined_port.h"
#include "transport/hid_device_list.h"

namespace tolvane::test_support {

inline constexpr char kSecondKeyPath[] = "sim:second";

inline std::shared_ptr<simkey::SimulatedKey> SecondDemoKey(const std::string& productName) {
  simkey::SimKeyConfig config = simkey::DemoProfile();
  config.interfaces.at(0).info.path = kSecondKeyPath;
  config.interfaces.at(0).info.productName = productName;
  config.interfaces.at(0).info.serial = "S-2";
  config.interfaces.at(0).info.productId = 0x0407;
  return std::make_shared<simkey::SimulatedKey>(std::move(config));
}

// `first` and `second` behind one port of `session`, both of an accepted maker.
inline void PlugBoth(transport::HidDeviceList& session, std::shared_ptr<transport::HidPort> first,
                     std::shared_ptr<transport::HidPort> second) {
  session.SetAcceptedVendorIds(simkey::kDemoVendorId, simkey::kDemoVendorId);
  session.SetPort(std::make_shared<transport::CombinedPort>(
      std::vector<std::shared_ptr<transport::HidPort>>{std::move(first), std::move(second)}));
}

}  // namespace tolvane::test_support
