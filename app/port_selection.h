#pragma once

#include <string>

#include "command_line.h"
#include "transport/hid_device_list.h"

namespace tolvane::app {

// Puts the device port the options ask for into `session` (the simulated key, a UDP software
// authenticator, or hidapi) and applies --vendor-ids and --any-vendor.
bool InstallPort(const Options& options, transport::HidDeviceList& session, std::string* error);

}  // namespace tolvane::app
