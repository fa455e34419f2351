#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "ctap/authenticator_info.h"
#include "transport/key_session.h"

namespace tolvane::survey {

// Sends authenticatorGetInfo and parses the answer when the key's status is 0; nothing for any
// other result.
std::optional<ctap::AuthenticatorInfo> QueryAuthenticatorInfo(transport::KeySession& session);

// What the fetches after a survey read of its answer: sets `hardwareAaguid` (32 upper-case hex
// digits) when the key sent an AAGUID, and `clientPinSet` when the key sent the option clientPin;
// an absent member leaves its value as it was.
void ApplyAuthenticatorInfo(const ctap::AuthenticatorInfo& info, std::string& hardwareAaguid,
                            std::atomic<bool>& clientPinSet);

}  // namespace tolvane::survey
