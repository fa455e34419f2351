#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "transport/hid_port.h"
#include "transport/recording_format.h"

namespace tolvane::transport {

// A recorded session played back as a key. It enumerates the recorded interface and answers each
// message with the recorded answer of the same request: same CTAPHID command and payload, the
// bytes the recording hid matching anything. INIT is answered with the caller's nonce and a
// channel of our own. An answer the recording hid goes back as its status byte alone. A request
// the recording does not hold is answered with a CTAPHID error frame at once, and the reason is
// kept (Failures).
class ReplayPort : public HidPort {
 public:
  // Null with a reason when the recording cannot be played (no device, report lengths other
  // than a FIDO key's).
  static std::unique_ptr<ReplayPort> Create(const Recording& recording, std::string* error);

  std::vector<HidInterfaceInfo> Enumerate() override;
  HidHandle Open(const std::string& path, OpenMode mode) override;
  void Close(HidHandle handle) override;
  bool GetReportLengths(HidHandle handle, size_t* inputLength, size_t* outputLength) override;
  void Flush(HidHandle handle) override;
  int Write(HidHandle handle, std::span<const uint8_t> report) override;
  int Read(HidHandle handle, std::span<uint8_t> report, int timeoutMs) override;

  // What the replay could not play as recorded (requests it has no answer for, answers the
  // recording left out), one line each, in order.
  std::vector<std::string> Failures() const;

  // One recorded message, reassembled.
  struct Message {
    uint8_t command = 0;
    std::vector<uint8_t> payload;
    std::vector<bool> redacted;  // per payload byte, or empty
  };
  struct RecordedExchange {
    Message request;
    Message answer;
    bool used = false;
  };

 private:
  using Channel = std::array<uint8_t, 4>;
  struct Incoming {
    uint8_t command = 0;
    size_t total = 0;
    uint8_t nextSequence = 0;
    std::vector<uint8_t> payload;
  };

  ReplayPort(HidInterfaceInfo device, std::vector<RecordedExchange> exchanges);
  void AnswerLocked(const Channel& channel, uint8_t command, const std::vector<uint8_t>& payload);
  void NoteLocked(std::string failure);
  void EnqueueLocked(const Channel& channel, uint8_t command, std::span<const uint8_t> payload);
  RecordedExchange* MatchLocked(uint8_t command, const std::vector<uint8_t>& payload);

  const HidInterfaceInfo device_;
  mutable std::mutex mutex_;
  std::vector<RecordedExchange> exchanges_;
  std::set<HidHandle> handles_;
  HidHandle nextHandle_ = 1;
  std::map<Channel, Incoming> incoming_;
  std::deque<std::array<uint8_t, 65>> outbox_;
  uint32_t nextChannel_ = 0x52500001;
  std::vector<std::string> failures_;
};

// The request/answer pairs of a recording, in order: reports to the key are reassembled per
// channel, and the first message back on the same channel that is no keepalive is the answer.
// CANCEL, messages never completed and answers to nothing are left out.
std::vector<ReplayPort::RecordedExchange> RecordedExchanges(const Recording& recording);

}  // namespace tolvane::transport
