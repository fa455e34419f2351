#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "transport/hid_device_list.h"

namespace tolvane::transport {

// CTAPHID commands as they stand in an initialization packet: the command number of CTAP 2.1
// with bit 7 set (CANCEL is command 0x11, so 0x91 on the wire).
inline constexpr uint8_t kCtapHidMsg = 0x83;
inline constexpr uint8_t kCtapHidCbor = 0x90;
inline constexpr uint8_t kCtapHidInit = 0x86;
inline constexpr uint8_t kCtapHidCancel = 0x91;
inline constexpr uint8_t kCtapHidKeepalive = 0xBB;
inline constexpr uint8_t kCtapHidError = 0xBF;

// The largest message CTAPHID can carry: 57 bytes in the initial packet and 59 in each of 128
// continuation packets.
inline constexpr size_t kCtapHidMaxMessage = 7609;

// Sends one request message to the list's selected key and reads its response into `response`.
// `responseLength`: in, the capacity; out, the response's total length. Returns 0 or -1.
// Allocates a channel with INIT first when the selection asks for one. Only reports on our
// channel count; keepalives are skipped (their status goes to the list's observer), a cancel
// request sends CTAPHID CANCEL, and waits are bounded by HidDeviceList::limits(). A key error
// (0xBF) comes back as a successful one-byte response holding the error code. A response longer
// than the capacity or than kCtapHidMaxMessage is refused with -1.
int ExchangeMessage(HidDeviceList& list, std::span<const uint8_t> request, uint8_t* response,
                    size_t* responseLength, uint8_t command);

}  // namespace tolvane::transport
