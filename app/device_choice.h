#pragma once

#include <string>

#include "command_line.h"
#include "transport/hid_device_list.h"

namespace tolvane::app {

// The key text of a run: --device, else the environment's TOLVANE_DEVICE, else empty.
std::string DeviceChoiceText(const Options& options);

// Makes the surveys of `session` take the key `text` names (PATH, N, VID:PID or SERIAL, as
// transport::ChooseKey reads it) among the keys it enumerates now. An empty text changes nothing.
// Returns kExitOk, or with why in `message` (without the "tolvane: " that starts it on stderr):
// kExitNoKey when no key matches, kExitUsage with the candidates listed when several do.
int ApplyDeviceChoice(const std::string& text, transport::HidDeviceList& session,
                      std::string* message);

}  // namespace tolvane::app
