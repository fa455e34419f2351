#pragma once

// A minimal CTAPHID host for driving the simulated key through its HidPort, kept apart from the
// transport's own exchange code so that each can catch the other's mistakes.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "protocol/ctaphid.h"
#include "simkey/simulated_key.h"

namespace tolvane::simkey::testing {

using Report = std::array<uint8_t, 65>;

struct HostMessage {
  Channel channel{};
  uint8_t command = 0;
  std::vector<uint8_t> payload;
  std::vector<uint8_t> keepalives;  // statuses of the keepalives skipped before it
};

class SimHost {
 public:
  explicit SimHost(SimulatedKey& key, const std::string& path = "sim:0") : key_(key) {
    handle_ = key_.Open(path, transport::OpenMode::kWrite);
  }
  ~SimHost() { key_.Close(handle_); }

  transport::HidHandle handle() const { return handle_; }

  int WritePacket(std::span<const uint8_t> packet) {
    Report report{};
    std::copy(packet.begin(), packet.begin() + std::min<size_t>(packet.size(), 64),
              report.begin() + 1);
    return key_.Write(handle_, report);
  }

  // Frames one message the way a host does; false when a write fails.
  bool Send(const Channel& channel, uint8_t command, std::span<const uint8_t> payload) {
    std::array<uint8_t, 64> packet{};
    std::copy(channel.begin(), channel.end(), packet.begin());
    packet[4] = command;
    packet[5] = static_cast<uint8_t>(payload.size() >> 8);
    packet[6] = static_cast<uint8_t>(payload.size());
    size_t offset = std::min<size_t>(57, payload.size());
    std::copy(payload.begin(), payload.begin() + offset, packet.begin() + 7);
    if (WritePacket(packet) != 65) return false;
    for (uint8_t sequence = 0; offset < payload.size(); ++sequence) {
      packet.fill(0);
      std::copy(channel.begin(), channel.end(), packet.begin());
      packet[4] = sequence;
      const size_t take = std::min<size_t>(59, payload.size() - offset);
      std::copy(payload.begin() + offset, payload.begin() + offset + take, packet.begin() + 5);
      offset += take;
      if (WritePacket(packet) != 65) return false;
    }
    return true;
  }

  // One raw report: its 64 packet bytes, or none on timeout or failure.
  std::optional<std::array<uint8_t, 64>> ReadPacket(int timeoutMs = 2000) {
    Report report{};
    lastRead_ = key_.Read(handle_, report, timeoutMs);
    if (lastRead_ != 65) return std::nullopt;
    std::array<uint8_t, 64> packet{};
    std::copy(report.begin() + 1, report.end(), packet.begin());
    return packet;
  }
  int lastRead() const { return lastRead_; }

  // Reads one message, skipping keepalives; continuation packets must follow in order.
  std::optional<HostMessage> Receive(int timeoutMs = 2000) {
    HostMessage message;
    std::optional<std::array<uint8_t, 64>> packet;
    for (;;) {
      packet = ReadPacket(timeoutMs);
      if (!packet) return std::nullopt;
      if ((*packet)[4] != 0xBB) break;
      message.keepalives.push_back((*packet)[7]);
    }
    std::copy(packet->begin(), packet->begin() + 4, message.channel.begin());
    message.command = (*packet)[4];
    const size_t length = (static_cast<size_t>((*packet)[5]) << 8) | (*packet)[6];
    const size_t first = std::min<size_t>(57, length);
    message.payload.assign(packet->begin() + 7, packet->begin() + 7 + first);
    for (uint8_t sequence = 0; message.payload.size() < length; ++sequence) {
      packet = ReadPacket(timeoutMs);
      if (!packet || (*packet)[4] != sequence) return std::nullopt;
      const size_t take = std::min<size_t>(59, length - message.payload.size());
      message.payload.insert(message.payload.end(), packet->begin() + 5,
                             packet->begin() + 5 + take);
    }
    return message;
  }

  // INIT on the broadcast channel; the allocated channel, or none.
  std::optional<Channel> Init(const std::array<uint8_t, 8>& nonce = {1, 2, 3, 4, 5, 6, 7, 8}) {
    if (!Send(protocol::kBroadcastChannel, 0x86, nonce)) return std::nullopt;
    const std::optional<HostMessage> answer = Receive();
    if (!answer || answer->command != 0x86 || answer->payload.size() < 17) return std::nullopt;
    if (!std::equal(nonce.begin(), nonce.end(), answer->payload.begin())) return std::nullopt;
    return Channel{answer->payload[8], answer->payload[9], answer->payload[10],
                   answer->payload[11]};
  }

  // Send on `channel` and receive the answer.
  std::optional<HostMessage> Exchange(const Channel& channel, uint8_t command,
                                      std::span<const uint8_t> payload, int timeoutMs = 2000) {
    if (!Send(channel, command, payload)) return std::nullopt;
    return Receive(timeoutMs);
  }

 private:
  SimulatedKey& key_;
  transport::HidHandle handle_ = transport::kInvalidHandle;
  int lastRead_ = 0;
};

// Status word at the end of an APDU answer.
inline uint16_t StatusWord(const std::vector<uint8_t>& answer) {
  if (answer.size() < 2) return 0;
  return static_cast<uint16_t>(answer[answer.size() - 2] << 8 | answer[answer.size() - 1]);
}

}  // namespace tolvane::simkey::testing
