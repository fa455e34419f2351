#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/ctaphid.h"
#include "transport/key_session.h"

namespace tolvane::transport {

inline constexpr uint16_t GatewayFailure = 0xFFFB;
inline constexpr uint16_t GatewayNoBuffer = 0xFFFE;
inline constexpr size_t kGatewayBufferSize = 4096;

// These calls talk to the key of `session`.

// A message answered with an ISO 7816 status word. Returns the status word (0x9000 is success)
// or GatewayFailure. `response` may be null; `responseLength` may be null (then nothing is
// copied); on entry it holds the capacity, on return the length without the status word. A
// response too large for the capacity returns GatewayFailure with the length it needs; one too
// short to hold a status word (a CTAPHID error) returns GatewayFailure with length 0.
uint16_t SendVendorMessage(KeySession& session, std::span<const uint8_t> request, uint8_t* response,
                           size_t* responseLength, uint8_t command = protocol::kCtapHidMsg);

// A CTAP2 request (command byte, then CBOR). Returns the CTAP status byte, GatewayFailure or
// GatewayNoBuffer (no or zero capacity, checked after the exchange). The payload after the
// status is copied, and `responseLength` set, only when there is one and it fits the capacity.
uint16_t SendCborCommand(KeySession& session, std::span<const uint8_t> request, uint8_t* response,
                         size_t* responseLength);

// SendCborCommand for callers that read the payload: `response` is zero-filled before the
// exchange, so nothing of an earlier answer can be read as this one, and a payload larger than
// `response` is GatewayFailure rather than the key's status over an untouched buffer.
// `*payloadLength` is the payload's length, 0 when the key sent its status alone or on failure.
uint16_t SendCborCommandInto(KeySession& session, std::span<const uint8_t> request,
                             std::span<uint8_t> response, size_t* payloadLength);

}  // namespace tolvane::transport
