/*
 * Lays out and reads CTAPHID packets inside a HID report whose byte 0 is the report id. Bytes 1 to
 * 4 hold the channel and byte 5 the command or sequence number. An initialization packet also puts
 * the big-endian total length in bytes 6 and 7, before its payload.
 */
#include "transport/ctaphid_packet.h"

#include <algorithm>

namespace tolvane::transport {

namespace {

void WriteChannel(std::span<uint8_t> report, const ChannelId& channel) {
  // Zeroing first leaves the report id at 0 and pads a short final payload with zeros.
  std::fill(report.begin(), report.end(), uint8_t{0});
  std::copy(channel.begin(), channel.end(), report.begin() + 1);
}

}  // namespace

void BuildInitPacket(std::span<uint8_t> report, const ChannelId& channel, uint8_t command,
                     uint16_t totalLength, std::span<const uint8_t> payload) {
  WriteChannel(report, channel);
  report[5] = command;
  // For example, totalLength 300 (0x012C) writes 0x01 and then 0x2C.
  report[6] = static_cast<uint8_t>(totalLength >> 8);
  report[7] = static_cast<uint8_t>(totalLength);
  const size_t count = std::min(payload.size(), protocol::kCtapHidInitPayloadSize);
  std::copy_n(payload.begin(), count, report.begin() + kInitPayloadOffset);
}

void BuildContinuationPacket(std::span<uint8_t> report, const ChannelId& channel, uint8_t sequence,
                             std::span<const uint8_t> payload) {
  WriteChannel(report, channel);
  report[5] = sequence;
  const size_t count = std::min(payload.size(), protocol::kCtapHidContinuationPayloadSize);
  std::copy_n(payload.begin(), count, report.begin() + kContinuationPayloadOffset);
}

ChannelId PacketChannel(std::span<const uint8_t> report) {
  return {report[1], report[2], report[3], report[4]};
}

}  // namespace tolvane::transport
