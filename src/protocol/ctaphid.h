#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// CTAPHID, the USB HID transport of CTAP 2.1 (section 11.2): command bytes, error codes, keepalive
// statuses and packet geometry, shared by the host's transport and the simulated key.
namespace tolvane::protocol {

// The HID usage page of FIDO interfaces.
inline constexpr uint16_t kFidoUsagePage = 0xF1D0;

// Commands as they stand in an initialization packet: the command number with bit 7 set (CANCEL
// is command 0x11, so 0x91 on the wire).
inline constexpr uint8_t kCtapHidPing = 0x81;
inline constexpr uint8_t kCtapHidMsg = 0x83;  // an ISO 7816-4 APDU (FIDO U2F raw messages)
inline constexpr uint8_t kCtapHidLock = 0x84;
inline constexpr uint8_t kCtapHidInit = 0x86;
inline constexpr uint8_t kCtapHidWink = 0x88;
inline constexpr uint8_t kCtapHidCbor = 0x90;  // a CTAP2 command byte, then CBOR
inline constexpr uint8_t kCtapHidCancel = 0x91;
inline constexpr uint8_t kCtapHidKeepalive = 0xBB;
inline constexpr uint8_t kCtapHidError = 0xBF;  // one byte of payload: a code below
// The nonce of an INIT request, which the answer repeats.
inline constexpr size_t kCtapHidInitNonceSize = 8;
// Set in the command byte of an initialization packet, clear in a continuation's sequence number.
inline constexpr uint8_t kCtapHidInitPacketBit = 0x80;

// Error codes of an ERROR message (CTAP 2.1, 11.2.9.1.6).
inline constexpr uint8_t kCtapHidErrInvalidCommand = 0x01;
inline constexpr uint8_t kCtapHidErrInvalidParameter = 0x02;
inline constexpr uint8_t kCtapHidErrInvalidLength = 0x03;
inline constexpr uint8_t kCtapHidErrInvalidSequence = 0x04;
inline constexpr uint8_t kCtapHidErrMessageTimeout = 0x05;
inline constexpr uint8_t kCtapHidErrChannelBusy = 0x06;  // another channel's message is under way
inline constexpr uint8_t kCtapHidErrLockRequired = 0x0A;
inline constexpr uint8_t kCtapHidErrInvalidChannel = 0x0B;
inline constexpr uint8_t kCtapHidErrOther = 0x7F;

// The status byte of a KEEPALIVE message.
inline constexpr uint8_t kKeepaliveProcessing = 1;
inline constexpr uint8_t kKeepaliveUserPresenceNeeded = 2;

// Packet geometry: 64-byte packets; an initialization packet carries channel (4), command (1) and
// length (2) before its payload, a continuation packet channel and sequence number (0 to 127).
inline constexpr size_t kCtapHidPacketSize = 64;
inline constexpr size_t kCtapHidInitPayloadSize = 57;
inline constexpr size_t kCtapHidContinuationPayloadSize = 59;
inline constexpr size_t kCtapHidMaxContinuations = 128;
// The largest message CTAPHID can carry.
inline constexpr size_t kCtapHidMaxMessage =
    kCtapHidInitPayloadSize + kCtapHidMaxContinuations * kCtapHidContinuationPayloadSize;
static_assert(kCtapHidMaxMessage == 7609);

// The channel INIT is sent on before the key has allocated one.
inline constexpr std::array<uint8_t, 4> kBroadcastChannel = {0xFF, 0xFF, 0xFF, 0xFF};

}  // namespace tolvane::protocol
