#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "transport/key_session.h"

namespace tolvane::transport {

// Sends one request message to the session's key and reads its response into `response`.
// `responseLength`: in, the capacity; out, the response's total length. Returns 0 or -1.
// Allocates a channel with INIT first when the selection asks for one. Only reports on our
// channel count; keepalives are skipped (their status goes to the session's observer), a cancel
// request sends CTAPHID CANCEL, and waits are bounded by KeySession::limits(). A key error
// (0xBF) comes back as a successful one-byte response holding the error code. A response longer
// than the capacity or than protocol::kCtapHidMaxMessage is refused with -1, and a report that is
// not of the key's input report length is dropped unread.
// The exchange keeps the session's response(): an answer to `command` marks the key as answered;
// silence, keepalives past the budget or a failed INIT mark it unresponsive, and from then on
// every call fails with -1 at once, writing nothing, until the session is attached again or
// StartJob(). A read or write the port fails once the key has its channel (a key pulled out) marks
// it removed, with the same effect.
int ExchangeMessage(KeySession& session, std::span<const uint8_t> request, uint8_t* response,
                    size_t* responseLength, uint8_t command);

}  // namespace tolvane::transport
