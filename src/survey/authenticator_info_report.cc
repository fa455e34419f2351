/*
 * Fetches authenticatorGetInfo over a key session and copies into caller-owned state the parts a
 * survey keeps: the AAGUID as hex text and the clientPin option.
 */
#include "survey/authenticator_info_report.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/ctap2.h"
#include "transport/gateway.h"

namespace tolvane::survey {

std::optional<ctap::AuthenticatorInfo> QueryAuthenticatorInfo(transport::KeySession& session) {
  const std::array<uint8_t, 1> request = {protocol::kCtap2GetInfo};
  const base::Result<std::vector<uint8_t>> payload = transport::SendCborCommand(session, request);
  // A failed send or a nonzero key status gives nullopt without parsing.
  if (!payload) return std::nullopt;
  return ctap::ParseAuthenticatorInfo(*payload);
}

void ApplyAuthenticatorInfo(const ctap::AuthenticatorInfo& info, std::string& hardwareAaguid,
                            std::atomic<bool>& clientPinSet) {
  // An AAGUID of more than 512 bytes still clears the one of the last key; none leaves it.
  if (info.aaguid) hardwareAaguid = info.AaguidHex();
  const ctap::OptionValue clientPin = info.Option("clientPin");
  // An option that is neither true nor false leaves clientPinSet unchanged.
  if (clientPin == ctap::OptionValue::kTrue) clientPinSet = true;
  if (clientPin == ctap::OptionValue::kFalse) clientPinSet = false;
}

}  // namespace tolvane::survey
