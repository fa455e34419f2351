#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/failure.h"
#include "base/secure_buffer.h"
#include "protocol/ctaphid.h"
#include "protocol/iso7816.h"
#include "transport/key_session.h"

namespace tolvane::transport {

// These calls talk to the key of `session`. Answers come back sized as the key sent them: the
// only bound is the exchange's, protocol::kCtapHidMaxMessage. A failure is the exchange's own
// (see ExchangeMessage), or as each call says.

// What a key answered to an ISO 7816 message: the data, then the status word it ended with.
struct VendorAnswer {
  std::vector<uint8_t> data;
  uint16_t status = 0;
  bool ok() const { return status == protocol::kSwSuccess; }
};

// A message answered with an ISO 7816 status word. Any status word is an answer, which the caller
// tests: a U2F key asks for a touch with 6985 and hands out chained data with 61xx. kMalformed
// when the answer is too short to hold a status word.
base::Result<VendorAnswer> SendVendorMessage(KeySession& session, std::span<const uint8_t> request,
                                             uint8_t command = protocol::kCtapHidMsg);

// A CTAP2 request (command byte, then CBOR): the payload after a status of 0, possibly empty. A
// nonzero status is a kCtapStatus failure with the status as its code; an empty answer, which
// has no status, kMalformed.
base::Result<std::vector<uint8_t>> SendCborCommand(KeySession& session,
                                                   std::span<const uint8_t> request);

// SendCborCommand for the PIN exchanges: the payload comes back in a buffer that wipes itself,
// and no other copy of the answer outlives the call.
base::Result<base::SecureBuffer> SendSecretCborCommand(KeySession& session,
                                                       std::span<const uint8_t> request);

}  // namespace tolvane::transport
