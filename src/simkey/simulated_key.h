#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "simkey/authenticator.h"
#include "simkey/ctaphid_framing.h"
#include "simkey/demo_profile.h"
#include "simkey/sim_key_config.h"
#include "transport/hid_port.h"

namespace tolvane::simkey {

// A complete software authenticator behind HidPort, in process. Thread-safe: one thread may wait
// in Read while another writes a CTAPHID CANCEL or unplugs the key.
class SimulatedKey : public transport::HidPort {
 public:
  explicit SimulatedKey(SimKeyConfig config = DemoProfile());
  ~SimulatedKey() override;
  SimulatedKey(const SimulatedKey&) = delete;
  SimulatedKey& operator=(const SimulatedKey&) = delete;

  // HidPort
  std::vector<transport::HidInterfaceInfo> Enumerate() override;
  transport::HidHandle Open(const std::string& path, transport::OpenMode mode) override;
  void Close(transport::HidHandle handle) override;
  bool GetReportLengths(transport::HidHandle handle, size_t* inputLength,
                        size_t* outputLength) override;
  void Flush(transport::HidHandle handle) override;
  int Write(transport::HidHandle handle, std::span<const uint8_t> report) override;
  int Read(transport::HidHandle handle, std::span<uint8_t> report, int timeoutMs) override;

  // Configuration; takes effect from the next report.
  SimKeyConfig Config() const;
  void SetConfig(SimKeyConfig config);
  void UpdateConfig(const std::function<void(SimKeyConfig&)>& edit);
  void AddRule(AnswerRule rule);

  // Removal and arrival. Unplugging invalidates every handle; plugging in again is a fresh power
  // up (no channels, new PIN token and key agreement key).
  void Unplug();
  void Plug();
  bool IsPlugged() const;

  // What the host sent: assembled messages (INIT and CANCEL included) and raw written reports,
  // the latest kRecordLimit of each, so that a host stuck in a loop cannot exhaust memory.
  static constexpr size_t kRecordLimit = 4096;
  std::vector<SimRequest> Requests() const;
  std::vector<std::vector<uint8_t>> WrittenReports() const;
  void ClearRecords();

  // The PIN token of the last getPINToken; empty before.
  base::SecureBuffer PinTokenForTest() const;

 private:
  using Clock = std::chrono::steady_clock;

  struct OpenHandle {
    size_t interfaceIndex = 0;
  };
  struct Pending {
    Channel channel{};
    Reply reply;
    Clock::time_point readyAt;
    Clock::time_point nextKeepalive;
    bool cancelled = false;
    bool faulty = false;
    bool emptyReports = false;  // the wait sends reports of length 0 instead of keepalives
  };

  const SimInterface* InterfaceOf(transport::HidHandle handle) const;
  bool CountReport();
  bool UnplugsDuringRequest(std::span<const uint8_t> report);
  // Whether `report` starts a request the unplugAtRequest fault is aimed at.
  bool UnplugsAtRequest(std::span<const uint8_t> report) const;
  bool Targeted(const SimRequest& request) const;
  void DisconnectLocked();
  void Record(const SimRequest& request);
  void ProcessPacket(const Packet& packet);
  void HandleMessage(SimRequest request);
  void HandleInit(const SimRequest& request);
  void HandleCancel(const Channel& channel);
  std::optional<Reply> ApplyOverrides(const SimRequest& request);
  bool TakeFaultTurn();
  void EnqueueError(const Channel& channel, uint8_t code);
  void EnqueueAnswer(const Channel& channel, uint8_t command, std::span<const uint8_t> payload,
                     bool faulty);
  void Advance(Clock::time_point now);
  Channel AllocateChannel();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  SimKeyConfig config_;
  std::unique_ptr<Authenticator> authenticator_;
  MessageAssembler assembler_;
  std::deque<Packet> outbox_;
  std::optional<Pending> pending_;
  std::map<transport::HidHandle, OpenHandle> handles_;
  transport::HidHandle nextHandle_ = 1;
  bool plugged_ = true;
  std::set<Channel> channels_;
  uint32_t nextChannel_ = 0x1D2C0001;
  int reportsSeen_ = 0;
  bool unplugOnContinuationRead_ = false;
  std::deque<SimRequest> requests_;
  std::deque<std::vector<uint8_t>> written_;
};

}  // namespace tolvane::simkey
