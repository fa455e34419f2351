#include "transport/recording_redaction.h"

#include <array>
#include <utility>

#include "cbor/cbor_reader.h"
#include "protocol/ctap2.h"
#include "protocol/ctaphid.h"

namespace tolvane::transport {

namespace {

// CTAP 2.1 commands and the map key of their pinUvAuthParam (pinAuth in CTAP 2.0).
constexpr std::array<std::pair<uint8_t, int32_t>, 6> kPinUvAuthParamKeys = {{
    {protocol::kCtap2MakeCredential, 8},
    {protocol::kCtap2GetAssertion, 6},
    {protocol::kCtap2BioEnrollment, 5},
    {protocol::kCtap2CredentialManagement, 4},
    {protocol::kCtap2LargeBlobs, 5},
    {protocol::kCtap2Config, 4},
}};

std::vector<bool> AllButFirst(size_t length) {
  std::vector<bool> mask(length, true);
  if (!mask.empty()) mask[0] = false;
  return mask;
}

// The clientPIN subcommands whose request and answer hold nothing secret.
bool IsHarmlessClientPin(std::span<const uint8_t> payload) {
  const cbor::CborView map(payload.subspan(1));
  uint32_t subcommand = 0;
  if (!cbor::GetUnsigned(cbor::FindByIntKey(map, 2), &subcommand)) return false;
  return subcommand == protocol::kClientPinGetPinRetries ||
         subcommand == protocol::kClientPinGetUvRetries;
}

}  // namespace

std::vector<bool> RedactRequest(uint8_t command, std::span<const uint8_t> payload,
                                bool* answerSensitive) {
  *answerSensitive = false;
  if (command != protocol::kCtapHidCbor || payload.size() < 2) return {};
  const uint8_t ctapCommand = payload[0];
  if (ctapCommand == protocol::kCtap2ClientPin) {
    // A request we cannot read is hidden whole: it may be any subcommand.
    if (IsHarmlessClientPin(payload)) return {};
    *answerSensitive = true;
    return AllButFirst(payload.size());
  }
  for (const auto& [candidate, key] : kPinUvAuthParamKeys) {
    if (candidate != ctapCommand) continue;
    const cbor::CborView map(payload.subspan(1));
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    if (!cbor::GetByteString(cbor::FindByIntKey(map, key), &bytes, &length)) return {};
    // The lookup never returns bytes outside the view, so the offset is within the payload.
    const auto offset = static_cast<size_t>(bytes - payload.data());
    std::vector<bool> mask(payload.size(), false);
    for (size_t i = offset; i < offset + length && i < mask.size(); ++i) mask[i] = true;
    return mask;
  }
  return {};
}

std::vector<bool> RedactAnswer(uint8_t command, std::span<const uint8_t> payload,
                               bool requestSensitive) {
  if (!requestSensitive || command == protocol::kCtapHidKeepalive ||
      command == protocol::kCtapHidError) {
    return {};
  }
  return AllButFirst(payload.size());
}

}  // namespace tolvane::transport
