/*
 * Implements the HidPort side of the in-process key. Handles map to configured interfaces. Writes
 * are checked, counted, recorded and, on FIDO interfaces, handed to ProcessPacket; reads drain the
 * shared outbox of framed packets, advancing any pending wait first. Every public method takes
 * mutex_, and the private helpers here assume it is already held. Unplug faults and the
 * report-count limit all end in DisconnectLocked, which drops handles, channels, queued packets,
 * the pending wait and any partial message, then wakes blocked readers through changed_.
 */
#include "simkey/simulated_key.h"

#include <algorithm>

#include "protocol/ctaphid.h"

namespace tolvane::simkey {

SimulatedKey::SimulatedKey(SimKeyConfig config)
    : config_(std::move(config)), authenticator_(std::make_unique<Authenticator>()) {}

SimulatedKey::~SimulatedKey() = default;

// ---- HidPort ----

std::vector<transport::HidInterfaceInfo> SimulatedKey::Enumerate() {
  std::lock_guard lock(mutex_);
  std::vector<transport::HidInterfaceInfo> infos;
  if (!plugged_) return infos;
  for (size_t i = 0; i < config_.interfaces.size(); ++i) {
    transport::HidInterfaceInfo info = config_.interfaces[i].info;
    // An interface without its own path gets "sim:" plus its index, for example "sim:1" for the
    // second one; Open accepts the same form.
    if (info.path.empty()) info.path = "sim:" + std::to_string(i);
    infos.push_back(std::move(info));
  }
  return infos;
}

transport::HidHandle SimulatedKey::Open(const std::string& path, transport::OpenMode /*mode*/) {
  std::lock_guard lock(mutex_);
  if (!plugged_) return transport::kInvalidHandle;
  for (size_t i = 0; i < config_.interfaces.size(); ++i) {
    const std::string& own = config_.interfaces[i].info.path;
    if (own == path || (own.empty() && path == "sim:" + std::to_string(i))) {
      // nextHandle_ only grows, so opening the same path twice yields two distinct handles and a
      // closed handle is never handed out again.
      const transport::HidHandle handle = nextHandle_++;
      handles_[handle] = OpenHandle{i};
      return handle;
    }
  }
  return transport::kInvalidHandle;
}

void SimulatedKey::Close(transport::HidHandle handle) {
  std::lock_guard lock(mutex_);
  handles_.erase(handle);
  // Wakes a reader blocked on this handle so that its loop finds the handle gone and returns -1.
  changed_.notify_all();
}

bool SimulatedKey::GetReportLengths(transport::HidHandle handle, size_t* inputLength,
                                    size_t* outputLength) {
  std::lock_guard lock(mutex_);
  const SimInterface* iface = InterfaceOf(handle);
  if (iface == nullptr || !config_.reportLengthsAvailable) return false;
  // A keyboard-like interface of the same device reports 8-byte reports.
  const size_t in = iface->fido ? config_.inputReportLength : 9;
  const size_t out = iface->fido ? config_.outputReportLength : 9;
  if (inputLength != nullptr) *inputLength = in;
  if (outputLength != nullptr) *outputLength = out;
  return true;
}

void SimulatedKey::Flush(transport::HidHandle handle) {
  std::lock_guard lock(mutex_);
  // The outbox is shared by all FIDO handles, so flushing through any valid handle discards every
  // queued answer packet.
  if (InterfaceOf(handle) != nullptr) outbox_.clear();
}

int SimulatedKey::Write(transport::HidHandle handle, std::span<const uint8_t> report) {
  std::lock_guard lock(mutex_);
  const SimInterface* iface = InterfaceOf(handle);
  if (iface == nullptr) return -1;
  // A report must start with report id 0 and carry at most one packet; anything else fails before
  // it is counted or recorded.
  if (report.empty() || report.size() > 1 + protocol::kCtapHidPacketSize || report[0] != 0) {
    return -1;
  }
  // The unplug checks run before CountReport, so a write that unplugs the key does not count
  // toward disconnectAfterReports.
  if (UnplugsDuringRequest(report)) return -1;
  if (!CountReport()) return -1;
  written_.emplace_back(report.begin(), report.end());
  if (written_.size() > kRecordLimit) written_.pop_front();
  // Non-FIDO writes are counted and recorded but never reach the assembler.
  if (!iface->fido) return static_cast<int>(report.size());

  Packet packet{};  // a short report is padded with zeros, as the HID layer does
  std::copy(report.begin() + 1, report.end(), packet.begin());
  ProcessPacket(packet);
  changed_.notify_all();
  return static_cast<int>(report.size());
}

int SimulatedKey::Read(transport::HidHandle handle, std::span<uint8_t> report, int timeoutMs) {
  std::unique_lock lock(mutex_);
  const Clock::time_point start = Clock::now();
  // A negative timeout means waiting without limit.
  const Clock::time_point deadline =
      timeoutMs < 0 ? Clock::time_point::max() : start + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const SimInterface* iface = InterfaceOf(handle);
    if (iface == nullptr || report.empty()) return -1;
    const Clock::time_point now = Clock::now();
    if (iface->fido) {
      // Advance may move a finished or cancelled wait, or a due keepalive, into the outbox before
      // it is checked.
      Advance(now);
      if (!outbox_.empty()) {
        // Byte 4 of a queued packet is its command or sequence byte, so only a continuation packet
        // trips this fault and the initial packet of the answer is still delivered.
        if (unplugOnContinuationRead_ &&
            (outbox_.front()[4] & protocol::kCtapHidInitPacketBit) == 0) {
          config_.faults.unplugDuringAnswer = false;  // a key plugged in again starts healthy
          DisconnectLocked();
          return -1;
        }
        if (!CountReport()) return -1;
        const Packet packet = outbox_.front();
        outbox_.pop_front();
        report[0] = 0;
        // A buffer shorter than 65 bytes receives a truncated packet; the count includes the
        // report id, so a 65-byte buffer returns 65.
        const size_t take = std::min(report.size() - 1, protocol::kCtapHidPacketSize);
        std::copy(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(take),
                  report.begin() + 1);
        return static_cast<int>(take + 1);
      }
    }
    // The deadline is checked only after the outbox, so a zero timeout still returns a packet that
    // is already queued.
    if (timeoutMs >= 0 && now >= deadline) return 0;

    Clock::time_point wake = deadline;
    // Sleeps only until the next keepalive or the end of the wait so that Advance runs then; a
    // wait with no end wakes only for keepalives.
    if (iface->fido && pending_) {
      wake = std::min(wake, pending_->nextKeepalive);
      if (!pending_->reply.waitForever) wake = std::min(wake, pending_->readyAt);
    }
    if (wake == Clock::time_point::max()) {
      // With no deadline and nothing pending, only a write, cancel, close, configuration change or
      // unplug wakes the thread.
      changed_.wait(lock);
    } else {
      changed_.wait_until(lock, wake);
    }
  }
}

// ---- configuration and records ----

SimKeyConfig SimulatedKey::Config() const {
  std::lock_guard lock(mutex_);
  return config_;
}

void SimulatedKey::SetConfig(SimKeyConfig config) {
  std::lock_guard lock(mutex_);
  config_ = std::move(config);
  changed_.notify_all();
}

void SimulatedKey::UpdateConfig(const std::function<void(SimKeyConfig&)>& edit) {
  std::lock_guard lock(mutex_);
  edit(config_);
  changed_.notify_all();
}

void SimulatedKey::AddRule(AnswerRule rule) {
  std::lock_guard lock(mutex_);
  // No notify is needed: rules are consulted only when the next message is handled.
  config_.rules.push_back(std::move(rule));
}

void SimulatedKey::Unplug() {
  std::lock_guard lock(mutex_);
  DisconnectLocked();
}

void SimulatedKey::Plug() {
  std::lock_guard lock(mutex_);
  // Plugging in a key that is already plugged in is a no-op and keeps its authenticator state.
  if (plugged_) return;
  plugged_ = true;
  authenticator_ = std::make_unique<Authenticator>();
  // The count restarts so that disconnectAfterReports counts from the new plug-in; config_ is kept
  // as it is.
  reportsSeen_ = 0;
}

bool SimulatedKey::IsPlugged() const {
  std::lock_guard lock(mutex_);
  return plugged_;
}

std::vector<SimRequest> SimulatedKey::Requests() const {
  std::lock_guard lock(mutex_);
  return {requests_.begin(), requests_.end()};
}

std::vector<std::vector<uint8_t>> SimulatedKey::WrittenReports() const {
  std::lock_guard lock(mutex_);
  return {written_.begin(), written_.end()};
}

void SimulatedKey::ClearRecords() {
  std::lock_guard lock(mutex_);
  requests_.clear();
  written_.clear();
}

base::SecureBuffer SimulatedKey::PinTokenForTest() const {
  std::lock_guard lock(mutex_);
  // authenticator_ is never null: the constructor and Plug both create it with make_unique.
  return authenticator_->PinTokenForTest();
}

// ---- internals, all under mutex_ ----

const SimInterface* SimulatedKey::InterfaceOf(transport::HidHandle handle) const {
  // Every handle is invalid while the key is unplugged, and also when a configuration change
  // removed the interface its index points at.
  if (!plugged_) return nullptr;
  const auto it = handles_.find(handle);
  if (it == handles_.end() || it->second.interfaceIndex >= config_.interfaces.size()) {
    return nullptr;
  }
  return &config_.interfaces[it->second.interfaceIndex];
}

bool SimulatedKey::CountReport() {
  int& limit = config_.faults.disconnectAfterReports;
  // With the limit at 2, reports one and two pass (reportsSeen_ 0, then 1), and the third finds
  // reportsSeen_ at 2 and disconnects.
  if (limit >= 0 && reportsSeen_ >= limit) {
    limit = -1;  // a key plugged in again starts healthy
    DisconnectLocked();
    return false;
  }
  ++reportsSeen_;
  return true;
}

bool SimulatedKey::UnplugsDuringRequest(std::span<const uint8_t> report) {
  FrameFaults& faults = config_.faults;
  // unplugAtRequest looks at initial packets; unplugDuringRequest below looks only at
  // continuations that arrive while a message is being assembled and whose partial request
  // appliesTo accepts.
  if (faults.unplugAtRequest && UnplugsAtRequest(report)) {
    faults.unplugAtRequest = false;  // a key plugged in again starts healthy
    DisconnectLocked();
    return true;
  }
  // Byte 5 of the report is the packet's command or sequence byte; bit 7 clear: a continuation.
  if (!faults.unplugDuringRequest || report.size() <= 5 ||
      (report[5] & protocol::kCtapHidInitPacketBit) != 0 || !assembler_.active() ||
      !Targeted(assembler_.partial())) {
    return false;
  }
  faults.unplugDuringRequest = false;  // a key plugged in again starts healthy
  DisconnectLocked();
  return true;
}

bool SimulatedKey::UnplugsAtRequest(std::span<const uint8_t> report) const {
  // Report id, channel, command, two length bytes, then the payload.
  constexpr size_t kPayloadOffset = 8;
  // Only a non-INIT initial packet carrying at least one payload byte qualifies, so the report
  // must be at least 9 bytes.
  if (report.size() <= kPayloadOffset || (report[5] & protocol::kCtapHidInitPacketBit) == 0 ||
      report[5] == protocol::kCtapHidInit) {
    return false;
  }
  SimRequest start;
  std::copy_n(report.begin() + 1, start.channel.size(), start.channel.begin());
  start.command = report[5];
  // appliesTo sees only what this packet carries: a declared length of 300 in a 65-byte report
  // yields 57 payload bytes.
  const size_t length = static_cast<size_t>(report[6] << 8 | report[7]);
  const size_t carried = std::min(length, report.size() - kPayloadOffset);
  start.payload.assign(report.begin() + kPayloadOffset,
                       report.begin() + static_cast<std::ptrdiff_t>(kPayloadOffset + carried));
  return Targeted(start);
}

bool SimulatedKey::Targeted(const SimRequest& request) const {
  // Without appliesTo, every request is targeted.
  return !config_.faults.appliesTo || config_.faults.appliesTo(request);
}

void SimulatedKey::DisconnectLocked() {
  // config_ and the records survive; nextChannel_ and nextHandle_ keep counting, so channels and
  // handles issued after the next Plug differ from the old ones.
  plugged_ = false;
  unplugOnContinuationRead_ = false;
  handles_.clear();
  outbox_.clear();
  pending_.reset();
  assembler_.Reset();
  channels_.clear();
  changed_.notify_all();
}

void SimulatedKey::Record(const SimRequest& request) {
  requests_.push_back(request);
  // Only the latest kRecordLimit requests are kept; the oldest goes first.
  if (requests_.size() > kRecordLimit) requests_.pop_front();
}

}  // namespace tolvane::simkey
