#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ctap/authenticator_info.h"
#include "model/report_list.h"
#include "model/window_state.h"
#include "transport/key_session.h"

namespace tolvane::survey {

// Sends authenticatorGetInfo and, when the key answers with status 0, writes the rows of its
// response into the hardware list and sets HardwareAaguid and ClientPinSet. Returns whether the
// status was 0; any other result adds no row at all.
bool ReportAuthenticatorInfo(transport::KeySession& session, model::WindowState& state);

// The rows of one authenticatorGetInfo response payload (the CBOR map after the status byte):
// parses it, renders it into the hardware list, then sets HardwareAaguid (when the key sent an
// AAGUID) and ClientPinSet (when the key sent the option clientPin).
void ReportAuthenticatorInfoPayload(model::WindowState& state, std::span<const uint8_t> payload);

// Appends the rows of a parsed answer: the versions row always, every other row only when its
// member has something to show. Touches nothing but the list.
void RenderAuthenticatorInfo(const ctap::AuthenticatorInfo& info, model::ReportList& list);

// Cuts "options: ..." into rows of the hardware list: at single spaces, continuation rows
// indented by 13 spaces, a row closed when the next piece would bring it to 96 characters.
std::vector<std::string> SplitOptionsText(const std::string& text);

}  // namespace tolvane::survey
