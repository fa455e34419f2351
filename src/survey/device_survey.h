#pragma once

#include <string>

#include "model/window_state.h"
#include "transport/hid_device_list.h"

namespace tolvane::survey {

// The survey of the key behind `session`: empties the four lists and forgets the last survey's
// AAGUID, PIN flag and certificate files, selects a key (the first FIDO interface unless both id
// texts are given), then writes the tips rows, the identity and vendor rows, the
// authenticatorGetInfo rows and the configuration report. Without a complete device record every
// list stays empty.
void GetDeviceState(transport::HidDeviceList& session, model::WindowState& state,
                    const std::string& vendorIdText, const std::string& productIdText);

}  // namespace tolvane::survey
