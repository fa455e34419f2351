#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "protocol/ctaphid.h"
#include "simkey/sim_key_config.h"

// The key's own CTAPHID framing, written apart from the host's in transport/ so that each side
// checks the other; only the byte values in protocol/ are shared.
namespace tolvane::simkey {

using Channel = std::array<uint8_t, 4>;
using Packet = std::array<uint8_t, protocol::kCtapHidPacketSize>;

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

  Result Add(std::span<const uint8_t, protocol::kCtapHidPacketSize> packet);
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
