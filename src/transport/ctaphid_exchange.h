#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/failure.h"
#include "transport/key_session.h"

namespace tolvane::transport {

// Sends one request message to the session's key and returns its answer, sized as the key sent
// it, or what went wrong:
//   kNoKey          no key attached, the transport not ready, or report lengths we cannot use;
//   kTooLarge       a request, or an answer, longer than protocol::kCtapHidMaxMessage;
//   kChannelRefused the key answered our INIT with a CTAPHID error (code: the error);
//   kCtapHidError   the key answered the request with a CTAPHID error frame (code: the error);
//   kSilent         silence, keepalives past the budget, or an INIT that failed;
//   kRemoved        a read or write failed once the key had its channel (a key pulled out);
//   kMalformed      a continuation out of sequence, or a reserved channel id.
// Allocates a channel with INIT first when the selection asks for one. Only reports on our
// channel count; keepalives are skipped (their status goes to the session's observer), a cancel
// request sends CTAPHID CANCEL, and waits are bounded by KeySession::limits(). A report that is
// not of the key's input report length is dropped unread.
// The exchange keeps the session's response(), the job's memory: an answer to `command` marks
// the key as answered; kSilent marks it unresponsive and kRemoved removed, and from then on every
// call of the job fails at once with that failure, writing nothing, until the session is
// attached again or StartJob().
// The ports keep their int results (bytes, 0, -1); Exchange::PortResult is the one place that
// reads them.
base::Result<std::vector<uint8_t>> ExchangeMessage(KeySession& session,
                                                   std::span<const uint8_t> request,
                                                   uint8_t command);

}  // namespace tolvane::transport
