#pragma once

#include <string>

#include "command_line.h"
#include "environment_probe.h"
#include "transport/hid_device_list.h"

namespace tolvane::app {

// `devices --json` of the session's port: the one place the bundle gets it from.
std::string DevicesJsonForBundle(transport::HidDeviceList& session);

// `tolvane diagnose`: surveys the key the options name while recording it, and writes the
// bundle (report, devices, recording, environment). Prints where it went; returns the exit
// status (that of the survey, or an output failure).
int RunDiagnose(const Options& options, EnvironmentProbe& probe);

}  // namespace tolvane::app
