#pragma once

#include <string>

#include "command_line.h"

namespace tolvane::app {

// Puts the device port the options ask for into the process-wide device list (the simulated
// key, a UDP software authenticator, or hidapi) and applies --vendor-ids.
bool InstallPort(const Options& options, std::string* error);

}  // namespace tolvane::app
