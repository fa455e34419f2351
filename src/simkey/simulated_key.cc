#include "simkey/simulated_key.h"

#include <algorithm>

#include "base/trace.h"
#include "protocol/ctap2.h"
#include "protocol/ctaphid.h"
#include "protocol/iso7816.h"

namespace tolvane::simkey {
namespace {

constexpr auto kCancelWithoutInitBit =
    static_cast<uint8_t>(protocol::kCtapHidCancel & ~protocol::kCtapHidInitPacketBit);

bool StartsWith(std::span<const uint8_t> bytes, std::span<const uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

bool IsCtap2Request(const SimRequest& request) {
  return request.command == protocol::kCtapHidCbor && !request.payload.empty() &&
         !(request.payload[0] == 0x00 && request.payload.size() >= 4 &&
           request.payload[1] == protocol::kInsSelect);
}

}  // namespace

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
  if (InterfaceOf(handle) != nullptr) outbox_.clear();
}

int SimulatedKey::Write(transport::HidHandle handle, std::span<const uint8_t> report) {
  std::lock_guard lock(mutex_);
  const SimInterface* iface = InterfaceOf(handle);
  if (iface == nullptr) return -1;
  if (report.empty() || report.size() > 1 + protocol::kCtapHidPacketSize || report[0] != 0) {
    return -1;
  }
  if (UnplugsDuringRequest(report)) return -1;
  if (!CountReport()) return -1;
  written_.emplace_back(report.begin(), report.end());
  if (written_.size() > kRecordLimit) written_.pop_front();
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
  const Clock::time_point deadline =
      timeoutMs < 0 ? Clock::time_point::max() : start + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const SimInterface* iface = InterfaceOf(handle);
    if (iface == nullptr || report.empty()) return -1;
    const Clock::time_point now = Clock::now();
    if (iface->fido) {
      Advance(now);
      if (!outbox_.empty()) {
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
        const size_t take = std::min(report.size() - 1, protocol::kCtapHidPacketSize);
        std::copy(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(take),
                  report.begin() + 1);
        return static_cast<int>(take + 1);
      }
    }
    if (timeoutMs >= 0 && now >= deadline) return 0;

    Clock::time_point wake = deadline;
    if (iface->fido && pending_) {
      wake = std::min(wake, pending_->nextKeepalive);
      if (!pending_->reply.waitForever) wake = std::min(wake, pending_->readyAt);
    }
    if (wake == Clock::time_point::max()) {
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
  config_.rules.push_back(std::move(rule));
}

void SimulatedKey::Unplug() {
  std::lock_guard lock(mutex_);
  DisconnectLocked();
}

void SimulatedKey::Plug() {
  std::lock_guard lock(mutex_);
  if (plugged_) return;
  plugged_ = true;
  authenticator_ = std::make_unique<Authenticator>();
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
  return authenticator_->PinTokenForTest();
}

// ---- internals, all under mutex_ ----

const SimInterface* SimulatedKey::InterfaceOf(transport::HidHandle handle) const {
  if (!plugged_) return nullptr;
  const auto it = handles_.find(handle);
  if (it == handles_.end() || it->second.interfaceIndex >= config_.interfaces.size()) {
    return nullptr;
  }
  return &config_.interfaces[it->second.interfaceIndex];
}

bool SimulatedKey::CountReport() {
  int& limit = config_.faults.disconnectAfterReports;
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

bool SimulatedKey::Targeted(const SimRequest& request) const {
  return !config_.faults.appliesTo || config_.faults.appliesTo(request);
}

void SimulatedKey::DisconnectLocked() {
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
  if (requests_.size() > kRecordLimit) requests_.pop_front();
}

void SimulatedKey::ProcessPacket(const Packet& packet) {
  const Channel channel{packet[0], packet[1], packet[2], packet[3]};
  // Some hosts send CANCEL without the initial-packet bit; outside a message it cannot be a
  // continuation, so take it for what it means.
  if (packet[4] == kCancelWithoutInitBit && !assembler_.active()) {
    SimRequest cancel;
    cancel.channel = channel;
    cancel.command = kCancelWithoutInitBit;
    Record(cancel);
    HandleCancel(channel);
    return;
  }
  MessageAssembler::Result result = assembler_.Add(packet);
  switch (result.kind) {
    case MessageAssembler::Result::Kind::kNothing: return;
    case MessageAssembler::Result::Kind::kError: EnqueueError(result.channel, result.error); return;
    case MessageAssembler::Result::Kind::kMessage:
      Record(result.request);
      HandleMessage(std::move(result.request));
      return;
  }
}

void SimulatedKey::HandleMessage(SimRequest request) {
  if (request.command == protocol::kCtapHidInit) {
    HandleInit(request);
    return;
  }
  if (request.channel == protocol::kBroadcastChannel || !channels_.contains(request.channel)) {
    EnqueueError(request.channel, protocol::kCtapHidErrInvalidChannel);
    return;
  }
  if (request.command == protocol::kCtapHidCancel) {
    HandleCancel(request.channel);
    return;
  }
  if (pending_) {
    EnqueueError(request.channel, protocol::kCtapHidErrChannelBusy);
    return;
  }

  const bool faulty = Targeted(request) && TakeFaultTurn();
  const FrameFaults& faults = config_.faults;
  if (faulty && faults.errorFrameForEveryCommand) {
    EnqueueError(request.channel, *faults.errorFrameForEveryCommand);
    return;
  }
  if (faulty && faults.silenceForever) return;

  Reply reply;
  const bool emptyReports = faulty && faults.emptyReportsForever;
  if (emptyReports || (faulty && faults.keepalivesForever)) {
    reply.command = request.command;
    reply.waitForever = true;
    reply.waitStatus = faults.keepaliveStatus;
  } else if (std::optional<Reply> overridden = ApplyOverrides(request)) {
    reply = std::move(*overridden);
  } else {
    reply = authenticator_->Handle(config_, request);
  }
  if (reply.silent) return;

  if (reply.waitMs > 0 || reply.waitForever) {
    const Clock::time_point now = Clock::now();
    Pending pending;
    pending.channel = request.channel;
    pending.readyAt = now + std::chrono::milliseconds(reply.waitMs);
    pending.nextKeepalive = now;
    pending.faulty = faulty;
    pending.emptyReports = emptyReports;
    pending.reply = std::move(reply);
    pending_ = std::move(pending);
    return;
  }
  EnqueueAnswer(request.channel, reply.command, reply.payload, faulty);
}

void SimulatedKey::HandleInit(const SimRequest& request) {
  if (request.payload.size() != 8) {
    EnqueueError(request.channel, protocol::kCtapHidErrInvalidLength);
    return;
  }
  if (config_.faults.initSilent) return;
  Channel assigned = request.channel;
  if (request.channel == protocol::kBroadcastChannel) {
    assigned = AllocateChannel();
  } else if (!channels_.contains(request.channel)) {
    EnqueueError(request.channel, protocol::kCtapHidErrInvalidChannel);
    return;
  }
  // INIT abandons whatever the channel was doing.
  pending_.reset();

  std::vector<uint8_t> payload(request.payload.begin(), request.payload.end());
  if (config_.faults.wrongInitNonce) payload[0] ^= 0x5A;
  payload.insert(payload.end(), assigned.begin(), assigned.end());
  payload.push_back(config_.ctaphidProtocol);
  payload.insert(payload.end(), config_.deviceVersion.begin(), config_.deviceVersion.end());
  payload.push_back(config_.capabilities);
  for (const Packet& packet : FrameMessage(request.channel, protocol::kCtapHidInit, payload)) {
    outbox_.push_back(packet);
  }
}

void SimulatedKey::HandleCancel(const Channel& channel) {
  // CANCEL is never answered itself; a pending wait on the channel ends with KEEPALIVE_CANCEL.
  if (pending_ && pending_->channel == channel) pending_->cancelled = true;
  changed_.notify_all();
}

std::optional<Reply> SimulatedKey::ApplyOverrides(const SimRequest& request) {
  if (config_.hook) {
    if (std::optional<HookAnswer> answer = config_.hook(request)) {
      Reply reply;
      reply.silent = answer->drop;
      reply.command = answer->command != 0 ? answer->command : request.command;
      reply.payload = std::move(answer->payload);
      return reply;
    }
  }
  for (auto it = config_.rules.begin(); it != config_.rules.end(); ++it) {
    if (it->command != 0 && it->command != request.command) continue;
    if (!StartsWith(request.payload, it->prefix)) continue;
    Reply reply;
    reply.command = request.command;
    switch (it->action) {
      case RuleAction::kReplace: reply.payload = it->payload; break;
      case RuleAction::kRefuse:
        if (IsCtap2Request(request)) {
          reply.payload = {static_cast<uint8_t>(it->status)};
        } else {
          reply.payload = ApduResponse({}, it->status);
        }
        break;
      case RuleAction::kDrop: reply.silent = true; break;
    }
    if (it->uses > 0 && --it->uses == 0) config_.rules.erase(it);
    return reply;
  }
  return std::nullopt;
}

bool SimulatedKey::TakeFaultTurn() {
  int& left = config_.faults.affectedAnswers;
  if (left < 0) return true;
  if (left == 0) return false;
  --left;
  return true;
}

void SimulatedKey::EnqueueError(const Channel& channel, uint8_t code) {
  const uint8_t payload[] = {code};
  for (const Packet& packet : FrameMessage(channel, protocol::kCtapHidError, payload)) {
    outbox_.push_back(packet);
  }
}

void SimulatedKey::EnqueueAnswer(const Channel& channel, uint8_t command,
                                 std::span<const uint8_t> payload, bool faulty) {
  FrameOptions options;
  Channel target = channel;
  if (faulty) {
    const FrameFaults& faults = config_.faults;
    for (int i = 0; i < faults.keepalivesBeforeAnswer; ++i) {
      const uint8_t status[] = {faults.keepaliveStatus};
      outbox_.push_back(FrameMessage(channel, protocol::kCtapHidKeepalive, status).front());
    }
    for (int i = 0; i < faults.emptyReportsBeforeAnswer; ++i) {
      outbox_.push_back(FrameMessage(channel, command, {}).front());
    }
    Channel foreign = channel;
    foreign[0] ^= 0xA5;
    for (int i = 0; i < faults.foreignChannelReportsBeforeAnswer; ++i) {
      const uint8_t stray[] = {0x7F};
      outbox_.push_back(FrameMessage(foreign, command, stray).front());
    }
    options.lengthField = faults.lengthFieldOverride;
    if (faults.continuationOutOfSequence) options.firstSequence = 1;
    options.repeatFirstContinuation = faults.continuationRepeated;
    options.packetLimit = faults.answerPacketLimit;
    if (faults.answerOnForeignChannel) target = foreign;
    if (faults.unplugDuringAnswer) unplugOnContinuationRead_ = true;
  }
  for (const Packet& packet : FrameMessage(target, command, payload, options)) {
    outbox_.push_back(packet);
  }
}

void SimulatedKey::Advance(Clock::time_point now) {
  if (!pending_) return;
  Pending& pending = *pending_;
  if (pending.cancelled) {
    const bool ctap2 = pending.reply.command == protocol::kCtapHidCbor;
    const std::vector<uint8_t> payload =
        ctap2 ? std::vector<uint8_t>{protocol::kCtap2ErrKeepaliveCancel}
              : ApduResponse({}, protocol::kSwConditionsNotSatisfied);
    const Channel channel = pending.channel;
    const uint8_t command = pending.reply.command;
    const bool faulty = pending.faulty;
    pending_.reset();
    EnqueueAnswer(channel, command, payload, faulty);
    return;
  }
  if (!pending.reply.waitForever && now >= pending.readyAt) {
    Pending done = std::move(pending);
    pending_.reset();
    EnqueueAnswer(done.channel, done.reply.command, done.reply.payload, done.faulty);
    return;
  }
  if (now >= pending.nextKeepalive) {
    const uint8_t status[] = {pending.reply.waitStatus};
    if (pending.emptyReports) {
      outbox_.push_back(FrameMessage(pending.channel, pending.reply.command, {}).front());
    } else {
      outbox_.push_back(FrameMessage(pending.channel, protocol::kCtapHidKeepalive, status).front());
    }
    pending.nextKeepalive =
        now + std::chrono::milliseconds(std::max(1, config_.keepaliveIntervalMs));
  }
}

Channel SimulatedKey::AllocateChannel() {
  Channel channel{};
  do {
    const uint32_t id = nextChannel_++;
    channel = {static_cast<uint8_t>(id >> 24), static_cast<uint8_t>(id >> 16),
               static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)};
  } while (channel == protocol::kBroadcastChannel || channel == Channel{} ||
           channels_.contains(channel));
  channels_.insert(channel);
  base::Trace("simkey: allocated a channel");
  return channel;
}

}  // namespace tolvane::simkey
