#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/ctaphid.h"

namespace tolvane::transport {

// One HID report as the ports carry it: report id 0, then the 64-byte CTAPHID packet.
inline constexpr size_t kReportSize = 1 + protocol::kCtapHidPacketSize;
inline constexpr size_t kInitPayloadOffset = 8;          // report id, channel, command, length
inline constexpr size_t kContinuationPayloadOffset = 6;  // report id, channel, sequence number

using ChannelId = std::array<uint8_t, 4>;

// Writes an initialization packet into `report` (at least kReportSize bytes, zeroed first):
// channel, command, the message's total length and up to 57 payload bytes.
void BuildInitPacket(std::span<uint8_t> report, const ChannelId& channel, uint8_t command,
                     uint16_t totalLength, std::span<const uint8_t> payload);

// Writes a continuation packet into `report` (zeroed first): channel, sequence number and up to
// 59 payload bytes.
void BuildContinuationPacket(std::span<uint8_t> report, const ChannelId& channel, uint8_t sequence,
                             std::span<const uint8_t> payload);

// Readers of a received report of at least kReportSize bytes.
ChannelId PacketChannel(std::span<const uint8_t> report);
// Offset 5: the command of an initialization packet (bit 7 set) or a sequence number.
inline uint8_t PacketCommandOrSequence(std::span<const uint8_t> report) {
  return report[5];
}
inline bool IsInitPacket(std::span<const uint8_t> report) {
  return (report[5] & protocol::kCtapHidInitPacketBit) != 0;
}
// The big-endian total length of an initialization packet.
inline uint16_t PacketTotalLength(std::span<const uint8_t> report) {
  return static_cast<uint16_t>(report[6] << 8 | report[7]);
}

}  // namespace tolvane::transport
