#pragma once

#include <memory>
#include <string>

#include "command_line.h"
#include "transport/hid_device_list.h"
#include "transport/recording_port.h"
#include "transport/replay_port.h"

namespace tolvane::app {

// The recorder and the replay a run may hold, so that it can finish the one and report the
// other's failures.
struct InstalledPort {
  // The port the options asked for, before any recorder wraps it.
  std::shared_ptr<transport::HidPort> plain;
  std::shared_ptr<transport::RecordingPort> recorder;
  std::shared_ptr<transport::ReplayPort> replay;
};

// Puts the device port the options ask for into `session` (the simulated key, a UDP software
// authenticator, a replayed recording, or hidapi) and applies --vendor-ids and --any-vendor. With
// --record, or with `recording` given, the port is wrapped in a recorder writing to it. With
// `given`, that port is used instead of making one.
bool InstallPort(const Options& options, transport::HidDeviceList& session, std::string* error,
                 InstalledPort* installed = nullptr,
                 std::unique_ptr<transport::RecordingSink> recording = nullptr,
                 std::shared_ptr<transport::HidPort> given = nullptr);

// The current time as ISO 8601 in UTC, for the header of a recording.
std::string UtcTimestamp();

}  // namespace tolvane::app
