#pragma once

#include <string>
#include <vector>

#include "transport/hid_device_list.h"

namespace tolvane::app {

// `tolvane devices --all`: every FIDO interface enumeration saw, with its state and the
// system's reason when it could not be opened.
std::string FormatInterfacesText(const std::vector<transport::InterfaceState>& interfaces);
// {"interfaces": [...], "schemaVersion": N}
std::string FormatInterfacesJson(const std::vector<transport::InterfaceState>& interfaces);

}  // namespace tolvane::app
