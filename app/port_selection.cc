#include "port_selection.h"

#include <memory>

#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "transport/hid_device_list.h"
#include "transport/hidapi_port.h"
#include "transport/udp_port.h"

namespace tolvane::app {

bool InstallPort(const Options& options, transport::HidDeviceList& devices, std::string* error) {
  if (options.vendorIds)
    devices.SetAcceptedVendorIds(options.vendorIds->first, options.vendorIds->second);
  devices.SetAcceptAnyVendor(options.anyVendor);

  if (options.demo) {
    // In the window the demo key waits for a "touch", so the touch prompt can be seen; the
    // command line answers at once.
    devices.SetPort(std::make_shared<simkey::SimulatedKey>(options.command == Command::kWindow
                                                               ? simkey::InteractiveDemoProfile()
                                                               : simkey::DemoProfile()));
    return true;
  }
  if (options.udpHost) {
    auto port =
        transport::UdpPort::Create(*options.udpHost, options.udpPort, options.udpListenPort, error);
    if (!port) return false;
    devices.SetPort(std::move(port));
    return true;
  }
  devices.SetPort(std::make_shared<transport::HidapiPort>());
  return true;
}

}  // namespace tolvane::app
