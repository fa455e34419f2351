#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/window_state.h"
#include "transport/hid_device_list.h"

namespace tolvane::survey {

// Sends authenticatorGetInfo and, when the key answers with status 0, writes the rows of its
// response into the hardware list and sets HardwareAaguid and ClientPinSet. Returns whether the
// status was 0; any other result adds no row at all.
bool ReportAuthenticatorInfo(transport::HidDeviceList& session, model::WindowState& state);

// The rows of one authenticatorGetInfo response payload (the CBOR map after the status byte).
void ReportAuthenticatorInfoPayload(model::WindowState& state, std::span<const uint8_t> payload);

// Cuts "options: ..." into rows of the hardware list: at single spaces, continuation rows
// indented by 13 spaces, a row closed when the next piece would bring it to 96 characters.
std::vector<std::string> SplitOptionsText(const std::string& text);

}  // namespace tolvane::survey
