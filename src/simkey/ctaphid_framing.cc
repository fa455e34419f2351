/*
 * Reassembles the host's CTAPHID packets into requests and cuts response messages into packets.
 * MessageAssembler holds at most one message in progress. An initial packet fixes its channel,
 * command and length. Continuation packets on that channel must carry sequence numbers 0, 1, 2 and
 * so on, and Add hands back the request once the payload reaches the claimed length. FrameMessage
 * goes the other way, and its options can bend the framing: a different length field, another
 * start sequence, a repeated packet or fewer packets.
 */
#include "simkey/ctaphid_framing.h"

#include <algorithm>

namespace tolvane::simkey {
namespace {

Channel ChannelOf(std::span<const uint8_t, protocol::kCtapHidPacketSize> packet) {
  return {packet[0], packet[1], packet[2], packet[3]};
}

MessageAssembler::Result Error(const Channel& channel, uint8_t code) {
  MessageAssembler::Result result;
  result.kind = MessageAssembler::Result::Kind::kError;
  result.channel = channel;
  result.error = code;
  return result;
}

}  // namespace

MessageAssembler::Result MessageAssembler::Add(
    std::span<const uint8_t, protocol::kCtapHidPacketSize> packet) {
  const Channel channel = ChannelOf(packet);
  // The top bit of byte 4 tells initial packets (a command with the bit set) from continuation
  // packets (a sequence number).
  const bool initial = (packet[4] & protocol::kCtapHidInitPacketBit) != 0;

  if (!initial) {
    // A stray continuation packet belongs to no transaction and is ignored, as CTAPHID says.
    if (!active_ || channel != current_.channel) return {};
    // A gap or repeat in the sequence drops the whole message, so later continuations for it are
    // ignored as stray.
    if (packet[4] != nextSequence_) {
      active_ = false;
      return Error(channel, protocol::kCtapHidErrInvalidSequence);
    }
    // The last continuation may be only partly used: take is what is still missing, capped at the
    // packet's payload room.
    const size_t take =
        std::min(protocol::kCtapHidContinuationPayloadSize, expected_ - current_.payload.size());
    current_.payload.insert(current_.payload.end(), packet.begin() + 5, packet.begin() + 5 + take);
    ++nextSequence_;
  } else {
    if (active_) {
      // A packet from another channel gets a busy error while the message in progress stays intact
      // and active.
      if (channel != current_.channel) return Error(channel, protocol::kCtapHidErrChannelBusy);
      // INIT on the busy channel resynchronises; anything else interrupts the message.
      active_ = false;
      if (packet[4] != protocol::kCtapHidInit) {
        return Error(channel, protocol::kCtapHidErrInvalidSequence);
      }
    }
    // Big-endian length from bytes 5 and 6, e.g. 0x04 0xB0 gives 1200.
    const size_t length = (static_cast<size_t>(packet[5]) << 8) | packet[6];
    if (length > protocol::kCtapHidMaxMessage) {
      return Error(channel, protocol::kCtapHidErrInvalidLength);
    }
    current_ = SimRequest{};
    current_.channel = channel;
    current_.command = packet[4];
    expected_ = length;
    nextSequence_ = 0;
    const size_t take = std::min(protocol::kCtapHidInitPayloadSize, length);
    // Payload starts after the four channel bytes, the command and the two length bytes;
    // continuation payload starts at byte 5.
    current_.payload.assign(packet.begin() + 7, packet.begin() + 7 + take);
    active_ = true;
  }

  // A zero-length message is already complete on its initial packet.
  if (current_.payload.size() < expected_) return {};
  active_ = false;
  Result result;
  result.kind = Result::Kind::kMessage;
  result.request = std::move(current_);
  return result;
}

std::vector<Packet> FrameMessage(const Channel& channel, uint8_t command,
                                 std::span<const uint8_t> payload, const FrameOptions& options) {
  std::vector<Packet> packets;
  Packet first{};
  std::copy(channel.begin(), channel.end(), first.begin());
  first[4] = command;
  const uint16_t length = options.lengthField.value_or(static_cast<uint16_t>(payload.size()));
  first[5] = static_cast<uint8_t>(length >> 8);
  first[6] = static_cast<uint8_t>(length);
  size_t offset = std::min(protocol::kCtapHidInitPayloadSize, payload.size());
  std::copy(payload.begin(), payload.begin() + offset, first.begin() + 7);
  packets.push_back(first);

  uint8_t sequence = options.firstSequence;
  for (size_t count = 0; offset < payload.size() && count < protocol::kCtapHidMaxContinuations;
       ++count) {
    Packet next{};
    std::copy(channel.begin(), channel.end(), next.begin());
    // Masking keeps the top bit clear so a continuation is never read as an initial packet;
    // starting at 0x7F, the packets carry 0x7F, 0x00, 0x01.
    next[4] = static_cast<uint8_t>(sequence++ & 0x7F);
    const size_t take =
        std::min(protocol::kCtapHidContinuationPayloadSize, payload.size() - offset);
    std::copy(payload.begin() + offset, payload.begin() + offset + take, next.begin() + 5);
    offset += take;
    packets.push_back(next);
    // The duplicate counts towards packetLimit like any other packet.
    if (count == 0 && options.repeatFirstContinuation) packets.push_back(next);
  }
  if (options.packetLimit >= 0 && packets.size() > static_cast<size_t>(options.packetLimit)) {
    packets.resize(static_cast<size_t>(options.packetLimit));
  }
  return packets;
}

}  // namespace tolvane::simkey
