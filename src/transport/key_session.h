#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "transport/hid_port.h"

namespace tolvane::transport {

// One kept HID interface: its identity and the two handles the enumeration that found it opened.
// The enumeration owns the handles and is the only one that closes them.
struct DeviceRecord {
  uint32_t vendorId = 0;
  uint32_t productId = 0;
  std::string productName;  // UTF-8, at most 63 UTF-16 code units' worth
  std::string versionText;  // "%04X" of the device release
  std::string serial;       // UTF-8 as the port reports it; empty when it reports none
  uint16_t usagePage = 0;
  uint16_t usage = 0;
  HidHandle readHandle = kInvalidHandle;
  HidHandle writeHandle = kInvalidHandle;
  std::string path;  // the interface's path, for `tolvane devices`

  // Both ids nonzero and both handles valid.
  bool IsComplete() const;
};

// Bounds of one exchange. The defaults are the tool's; tests shorten them.
struct ExchangeLimits {
  int silenceTimeoutMs = 10000;    // no report on our channel for this long ends the exchange
  int keepaliveBudgetMs = 120000;  // keepalives for longer than this in total end it
};

// What the user is told when a job ended because the key was pulled out (KeyResponse::removed).
inline constexpr char kKeyRemovedText[] = "The key was removed.";

// What the key has done in the current job (one survey, or one fetch). The exchange keeps it;
// attaching the session to a key or KeySession::StartJob() starts it afresh.
struct KeyResponse {
  // An exchange got the answer to its own command. A CTAPHID error frame does not count: it
  // shows that something is there, not that it served the request.
  bool answered = false;
  // An exchange gave up on the key: it stayed silent, sent nothing but keepalives past the
  // budget, or failed the INIT. Every later exchange of the job fails at once and sends it
  // nothing, so a dead key costs one silence bound rather than one per request.
  bool unresponsive = false;
  // A read or write on the key's handle failed: the key was pulled out (hidraw fails every call
  // on a device that is gone) or its connection broke. Every later exchange of the job fails at
  // once, and what the job wrote so far is not passed off as a whole answer.
  bool removed = false;
  // The CTAPHID error a key answered an INIT with (ERR_CHANNEL_BUSY, say): it is there, and said
  // why it gave no channel. 0 while no INIT was refused.
  uint8_t channelRefused = 0;
};

using KeyChannel = std::array<uint8_t, 4>;

// The conversation with one opened key: the handles it is reached by, its CTAPHID channel, the
// bounds of an exchange, the cancel and answer state of the current job and who hears its
// keepalives. A session talks to one key and holds nothing of any other, so two sessions on two
// keys may be used at once from two threads (the port beneath them must allow that; every port
// of this tool does). One thread drives a session's exchanges; RequestCancel() may come from any.
class KeySession {
 public:
  KeySession() = default;
  KeySession(const KeySession&) = delete;
  KeySession& operator=(const KeySession&) = delete;

  // Talks to `key` through `port` from now on: a new channel is allocated by the next exchange
  // and the job starts afresh. The handles stay the enumeration's: detach before they close.
  void Attach(HidPort* port, const DeviceRecord& key);
  // Talks to no key.
  void Detach();
  // The key talked to; an empty record when detached.
  const DeviceRecord& key() const { return key_; }
  HidPort* port() const { return port_; }

  // A session may be gated: while the flag it is given is clear, exchanges fail at once.
  void SetReadyGate(const std::atomic<bool>* gate) { readyGate_ = gate; }
  bool Ready() const { return readyGate_ == nullptr || readyGate_->load(); }

  // The CTAPHID channel. Pending (no channel yet) after Attach() until an INIT answers.
  const KeyChannel& channel() const { return channel_; }
  bool ChannelPending() const { return channelPending_; }
  void SetChannel(const KeyChannel& channel) {
    channel_ = channel;
    channelPending_ = false;
  }

  void SetLimits(const ExchangeLimits& limits) { limits_ = limits; }
  const ExchangeLimits& limits() const { return limits_; }

  // Called with the status byte of every keepalive report (from the thread of the exchange);
  // protocol::kKeepaliveUserPresenceNeeded is the cue for a touch prompt.
  void SetKeepaliveObserver(std::function<void(uint8_t status)> observer);
  void NotifyKeepalive(uint8_t status);

  // Asks the running exchange (from any thread) to send CTAPHID CANCEL on its channel. A request
  // made while no exchange waits for a response is dropped when the next exchange starts.
  // The job itself stays marked as cancelled until the next StartJob(), for loops that ask the
  // key again and again (U2F REGISTER) and would otherwise miss a cancel made between two asks.
  void RequestCancel() {
    jobCancelled_ = true;
    cancelRequested_ = true;
  }
  bool TakeCancelRequest() { return cancelRequested_.exchange(false); }
  bool JobCancelled() const { return jobCancelled_; }

  const KeyResponse& response() const { return response_; }
  void MarkAnswered() { response_.answered = true; }
  void MarkUnresponsive() { response_.unresponsive = true; }
  void MarkRemoved() { response_.removed = true; }
  void MarkChannelRefused(uint8_t error) { response_.channelRefused = error; }

  // Called before a survey or a fetch: the key gets a fresh chance whatever the last job found.
  void StartJob() {
    response_ = KeyResponse{};
    jobCancelled_ = false;
  }

 private:
  HidPort* port_ = nullptr;
  DeviceRecord key_;
  const std::atomic<bool>* readyGate_ = nullptr;
  KeyChannel channel_{};
  bool channelPending_ = false;
  ExchangeLimits limits_;
  KeyResponse response_;
  std::mutex observerMutex_;
  std::function<void(uint8_t)> keepaliveObserver_;
  std::atomic<bool> cancelRequested_{false};
  std::atomic<bool> jobCancelled_{false};
};

}  // namespace tolvane::transport
