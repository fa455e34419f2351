#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "ctap/pin_uv_auth_protocol.h"

namespace tolvane::ctap {

// The PIN/UV auth protocol to use with a key: the first of its pinUvAuthProtocols (getInfo
// member 6, in the key's order of preference) that we speak, else protocol one, which a key that
// lists nothing speaks (CTAP 2.0).
std::unique_ptr<PinUvAuthProtocol> ChoosePinUvAuthProtocol(std::span<const uint32_t> offered);

}  // namespace tolvane::ctap
