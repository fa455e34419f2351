/*
 * Sends requests through ExchangeMessage and splits each answer by its framing. ISO 7816 answers
 * end in a two-byte status word, and CTAP2 answers begin with a status byte. Both CBOR calls use
 * CborStatus, which turns an exchange failure, an empty answer or a nonzero status into a failure
 * before any payload is taken.
 */
#include "transport/gateway.h"

#include "transport/ctaphid_exchange.h"

namespace tolvane::transport {

namespace {

using base::FailureKind;
using base::MakeFailure;

// The key's status byte, or the failure that stands in for the answer: the exchange's, kMalformed
// for an answer without a status, kCtapStatus for a nonzero one.
base::Status CborStatus(const base::Result<std::vector<uint8_t>>& answer) {
  if (!answer) return answer.failure();
  if (answer->empty()) return MakeFailure(FailureKind::kMalformed, 0, {});
  if ((*answer)[0] != 0) return MakeFailure(FailureKind::kCtapStatus, (*answer)[0]);
  return base::Status::Ok();
}

}  // namespace

base::Result<VendorAnswer> SendVendorMessage(KeySession& session, std::span<const uint8_t> request,
                                             uint8_t command) {
  base::Result<std::vector<uint8_t>> answer = ExchangeMessage(session, request, command);
  if (!answer) return answer.failure();
  std::vector<uint8_t>& bytes = *answer;
  if (bytes.size() < 2) return MakeFailure(FailureKind::kMalformed);
  VendorAnswer result;
  // The status word is the last two bytes, big-endian: an answer ending 69 85 gives 0x6985, and
  // data keeps everything before them.
  result.status = static_cast<uint16_t>(bytes[bytes.size() - 2] << 8 | bytes[bytes.size() - 1]);
  bytes.resize(bytes.size() - 2);
  result.data = std::move(bytes);
  return result;
}

base::Result<std::vector<uint8_t>> SendCborCommand(KeySession& session,
                                                   std::span<const uint8_t> request) {
  base::Result<std::vector<uint8_t>> answer =
      ExchangeMessage(session, request, protocol::kCtapHidCbor);
  if (base::Status status = CborStatus(answer); !status) return status.failure();
  std::vector<uint8_t>& bytes = *answer;
  // Dropping the status byte leaves the CBOR payload, which is empty when the key sent only the
  // status.
  bytes.erase(bytes.begin());
  return std::move(bytes);
}

base::Result<base::SecureBuffer> SendSecretCborCommand(KeySession& session,
                                                       std::span<const uint8_t> request) {
  base::Result<std::vector<uint8_t>> answer =
      ExchangeMessage(session, request, protocol::kCtapHidCbor);
  const base::Status status = CborStatus(answer);
  base::Result<base::SecureBuffer> result =
      status ? base::Result<base::SecureBuffer>(
                   base::SecureBuffer(std::span<const uint8_t>(*answer).subspan(1)))
             : base::Result<base::SecureBuffer>(status.failure());
  // The plain vector is wiped whether or not the status was good, so the answer's bytes live on
  // only in the SecureBuffer.
  if (answer) base::SecureWipe(answer->data(), answer->size());
  return result;
}

}  // namespace tolvane::transport
