#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "simkey/sim_key_config.h"

namespace tolvane::simkey {

// CTAPHID packet geometry: 64-byte packets, 57 payload bytes in an initial packet and 59 in each of
// at most 128 continuation packets.
inline constexpr size_t kPacketSize = 64;
inline constexpr size_t kInitPayloadSize = 57;
inline constexpr size_t kContPayloadSize = 59;
inline constexpr size_t kMaxContinuations = 128;
inline constexpr size_t kMaxMessageSize = kInitPayloadSize + kMaxContinuations * kContPayloadSize;

using Channel = std::array<uint8_t, 4>;
using Packet = std::array<uint8_t, kPacketSize>;
inline constexpr Channel kBroadcastChannel{0xFF, 0xFF, 0xFF, 0xFF};

// CTAPHID commands the key knows.
inline constexpr uint8_t kCmdPing = 0x81;
inline constexpr uint8_t kCmdMsg = 0x83;
inline constexpr uint8_t kCmdInit = 0x86;
inline constexpr uint8_t kCmdWink = 0x88;
inline constexpr uint8_t kCmdCbor = 0x90;
inline constexpr uint8_t kCmdCancel = 0x91;  // 0x11 with the initial-packet bit
inline constexpr uint8_t kCmdKeepalive = 0xBB;
inline constexpr uint8_t kCmdError = 0xBF;

// CTAPHID error codes.
inline constexpr uint8_t kErrInvalidCommand = 0x01;
inline constexpr uint8_t kErrInvalidLength = 0x03;
inline constexpr uint8_t kErrInvalidSequence = 0x04;
inline constexpr uint8_t kErrChannelBusy = 0x06;
inline constexpr uint8_t kErrInvalidChannel = 0x0B;

// Puts the host's packets back together into messages. Commands keep their initial-packet bit
// (INIT is 0x86).
class MessageAssembler {
 public:
  struct Result {
    enum class Kind { kNothing, kMessage, kError };
    Kind kind = Kind::kNothing;
    SimRequest request;  // kMessage
    Channel channel{};   // kError: where the error frame goes
    uint8_t error = 0;
  };

  Result Add(std::span<const uint8_t, kPacketSize> packet);
  void Reset() { active_ = false; }
  bool active() const { return active_; }
  // The message being assembled, as far as it has arrived.
  const SimRequest& partial() const { return current_; }

 private:
  bool active_ = false;
  SimRequest current_;
  size_t expected_ = 0;
  uint8_t nextSequence_ = 0;
};

struct FrameOptions {
  std::optional<uint16_t> lengthField;  // claimed total length instead of the real one
  uint8_t firstSequence = 0;
  bool repeatFirstContinuation = false;  // the first continuation packet goes out twice
  int packetLimit = -1;                  // at most this many packets; -1: all
};

// Cuts one response message into packets. Payloads beyond what CTAPHID can carry are cut off
// after the last continuation packet; the length field still claims the full length.
std::vector<Packet> FrameMessage(const Channel& channel, uint8_t command,
                                 std::span<const uint8_t> payload,
                                 const FrameOptions& options = {});

}  // namespace tolvane::simkey
