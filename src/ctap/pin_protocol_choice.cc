/*
 * Takes the first 2 or 1 in the key's list, giving protocol two or one, and protocol one when the
 * list holds neither.
 */
#include "ctap/pin_protocol_choice.h"

#include "ctap/pin_protocol_one.h"
#include "ctap/pin_protocol_two.h"

namespace tolvane::ctap {

std::unique_ptr<PinUvAuthProtocol> ChoosePinUvAuthProtocol(std::span<const uint32_t> offered) {
  for (const uint32_t number : offered) {
    if (number == 2) return std::make_unique<PinProtocolTwo>();
    if (number == 1) return std::make_unique<PinProtocolOne>();
  }
  return std::make_unique<PinProtocolOne>();
}

}  // namespace tolvane::ctap
