#include "transport/gateway.h"

#include <algorithm>
#include <array>

#include "base/secure_buffer.h"
#include "protocol/ctaphid.h"
#include "transport/ctaphid_exchange.h"

namespace tolvane::transport {

namespace {

using ReceiveBuffer = std::array<uint8_t, kGatewayBufferSize>;

// Runs one exchange into `buffer`; false when the transport is not ready or the exchange fails.
bool ExchangeInto(KeySession& session, std::span<const uint8_t> request, ReceiveBuffer& buffer,
                  size_t* received, uint8_t command) {
  if (!session.Ready()) return false;
  *received = buffer.size();
  return ExchangeMessage(session, request, buffer.data(), received, command) == 0;
}

}  // namespace

uint16_t SendVendorMessage(KeySession& session, std::span<const uint8_t> request, uint8_t* response,
                           size_t* responseLength, uint8_t command) {
  ReceiveBuffer buffer{};
  size_t received = 0;
  if (!ExchangeInto(session, request, buffer, &received, command)) return GatewayFailure;
  if (received < 2) {
    // A CTAPHID error frame: no status word to report.
    if (responseLength != nullptr) *responseLength = 0;
    return GatewayFailure;
  }
  const size_t dataLength = received - 2;
  const auto status = static_cast<uint16_t>(buffer[dataLength] << 8 | buffer[dataLength + 1]);
  if (responseLength == nullptr) return status;
  if (response != nullptr && *responseLength < dataLength) {
    *responseLength = dataLength;
    return GatewayFailure;
  }
  if (response != nullptr) std::copy_n(buffer.begin(), dataLength, response);
  *responseLength = dataLength;
  return status;
}

uint16_t SendCborCommand(KeySession& session, std::span<const uint8_t> request, uint8_t* response,
                         size_t* responseLength) {
  ReceiveBuffer buffer{};
  size_t received = 0;
  if (!ExchangeInto(session, request, buffer, &received, protocol::kCtapHidCbor))
    return GatewayFailure;
  // The exchange never hands back an empty response, so byte 0 is the key's status.
  if (received == 0) return GatewayFailure;
  const uint16_t status = buffer[0];
  if (responseLength == nullptr || *responseLength == 0) return GatewayNoBuffer;
  const size_t payloadLength = received - 1;
  if (payloadLength > 0 && response != nullptr && *responseLength >= payloadLength) {
    std::copy_n(buffer.begin() + 1, payloadLength, response);
    *responseLength = payloadLength;
  }
  return status;
}

uint16_t SendCborCommandInto(KeySession& session, std::span<const uint8_t> request,
                             std::span<uint8_t> response, size_t* payloadLength) {
  std::fill(response.begin(), response.end(), 0);
  if (payloadLength != nullptr) *payloadLength = 0;
  ReceiveBuffer buffer{};
  size_t received = 0;
  uint16_t status = GatewayFailure;
  // The exchange never hands back an empty response, so byte 0 is the key's status.
  if (ExchangeInto(session, request, buffer, &received, protocol::kCtapHidCbor) && received > 0) {
    const size_t payload = received - 1;
    if (payloadLength == nullptr) {
      status = GatewayNoBuffer;
    } else if (payload <= response.size()) {
      std::copy_n(buffer.begin() + 1, payload, response.begin());
      *payloadLength = payload;
      status = buffer[0];
    }
  }
  // PIN exchanges pass through here: no copy of their answers outlives the call.
  base::SecureWipe(buffer.data(), buffer.size());
  return status;
}

}  // namespace tolvane::transport
