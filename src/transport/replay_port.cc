/*
 * Plays a Recording back as if it were a key. RecordedExchanges pairs each whole request with the
 * next whole non-keepalive answer on its channel. Write reassembles the caller's packets per
 * channel, and once a message is whole, AnswerLocked picks an exchange through MatchLocked and
 * queues its answer as packets in outbox_. Read hands these out one report per call. INIT answers
 * get the caller's nonce and a freshly numbered channel. Requests with no usable answer get an
 * ERROR frame and a note in Failures. mutex_ guards the handles, assemblies, queue and used flags.
 */
#include "transport/replay_port.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/secure_buffer.h"
#include "base/text.h"
#include "base/trace.h"
#include "protocol/ctaphid.h"
#include "transport/ctaphid_packet.h"

namespace tolvane::transport {

namespace {

// An INIT answer must hold the nonce and the four channel bytes that AnswerLocked overwrites.
constexpr size_t kInitAnswerMinLength = protocol::kCtapHidInitNonceSize + 4;
// A waiting read with nothing to give sleeps at most this long, so nothing spins.
constexpr int kIdleReadMs = 20;
// Only the first kMaxFailures notes are kept; every note still goes to the trace.
constexpr size_t kMaxFailures = 100;
// Bounds outbox_, counted in reports.
constexpr size_t kMaxQueuedReports = 4096;

using Channel = std::array<uint8_t, 4>;

// One message being rebuilt from recorded reports: how long it must become and the sequence number
// of the continuation that comes next.
struct Assembly {
  ReplayPort::Message message;
  size_t total = 0;
  uint8_t nextSequence = 0;
};

// True when any byte of the message was hidden in the recording.
bool AnyRedacted(const ReplayPort::Message& message) {
  return std::find(message.redacted.begin(), message.redacted.end(), true) !=
         message.redacted.end();
}

// Appends the payload bytes of `report` from `offset` on, at most up to the message's total.
void Append(Assembly& assembly, const RecordedReport& report, size_t offset) {
  // Flags are appended beside the bytes, so message.redacted lines up with payload position by
  // position.
  const size_t count =
      std::min(assembly.total - assembly.message.payload.size(), report.bytes.size() - offset);
  for (size_t i = offset; i < offset + count; ++i) {
    assembly.message.payload.push_back(report.bytes[i]);
    assembly.message.redacted.push_back(report.IsRedacted(i));
  }
}

// Whether `payload` is the recorded request, its hidden bytes matching anything.
bool Matches(const ReplayPort::Message& recorded, uint8_t command,
             const std::vector<uint8_t>& payload) {
  // Command and length must match exactly, and hidden positions match any byte. A recorded 3-byte
  // payload whose last two bytes are hidden matches every 3-byte payload with the same first byte.
  if (recorded.command != command || recorded.payload.size() != payload.size()) return false;
  for (size_t i = 0; i < payload.size(); ++i) {
    const bool hidden = i < recorded.redacted.size() && recorded.redacted[i];
    if (!hidden && recorded.payload[i] != payload[i]) return false;
  }
  return true;
}

// A readable summary of a request for failure notes: the CTAPHID command, plus the CTAP2 command
// or the APDU class and instruction when the payload holds them.
std::string Describe(uint8_t command, const std::vector<uint8_t>& payload) {
  std::string text = base::Format("CTAPHID command 0x%02X", command);
  if (command == protocol::kCtapHidCbor && !payload.empty()) {
    text += base::Format(" (CTAP2 command 0x%02X)", payload[0]);
  } else if (command == protocol::kCtapHidMsg && payload.size() >= 2) {
    text += base::Format(" (APDU CLA 0x%02X INS 0x%02X)", payload[0], payload[1]);
  }
  return text + base::Format(" with a %zu-byte payload", payload.size());
}

}  // namespace

// Messages still unfinished when the reports run out are dropped.
std::vector<ReplayPort::RecordedExchange> RecordedExchanges(const Recording& recording) {
  std::vector<ReplayPort::RecordedExchange> exchanges;
  std::map<std::pair<ReportDirection, Channel>, Assembly> assembling;
  std::map<Channel, ReplayPort::Message> requests;
  for (const RecordedReport& report : recording.reports) {
    const std::span<const uint8_t> bytes(report.bytes);
    // Reports too short for an initialization packet head are skipped.
    if (bytes.size() < kInitPayloadOffset) continue;
    const Channel channel = PacketChannel(bytes);
    const auto key = std::make_pair(report.direction, channel);
    // A new initialization packet silently replaces any unfinished message under the same key.
    if (IsInitPacket(bytes)) {
      Assembly assembly;
      assembly.message.command = PacketCommandOrSequence(bytes);
      assembly.total = PacketTotalLength(bytes);
      Append(assembly, report, kInitPayloadOffset);
      assembling[key] = std::move(assembly);
    } else {
      auto it = assembling.find(key);
      // Continuations of nothing, or out of order, are skipped like a key would skip them.
      if (it == assembling.end() || it->second.nextSequence != PacketCommandOrSequence(bytes)) {
        continue;
      }
      Append(it->second, report, kContinuationPayloadOffset);
      ++it->second.nextSequence;
    }
    Assembly& assembly = assembling[key];
    if (assembly.message.payload.size() < assembly.total) continue;
    ReplayPort::Message message = std::move(assembly.message);
    assembling.erase(key);
    if (report.direction == ReportDirection::kToKey) {
      // A later request on the channel replaces an unanswered one. CANCEL is not stored, so the
      // cancelled request still pairs with its answer.
      if (message.command != protocol::kCtapHidCancel) requests[channel] = std::move(message);
      continue;
    }
    // Skipping keepalives lets the request wait for its real answer.
    if (message.command == protocol::kCtapHidKeepalive) continue;
    auto request = requests.find(channel);
    // An answer with no request on its channel is dropped.
    if (request == requests.end()) continue;
    exchanges.push_back({std::move(request->second), std::move(message), false});
    requests.erase(request);
  }
  return exchanges;
}

std::unique_ptr<ReplayPort> ReplayPort::Create(const Recording& recording, std::string* error) {
  if (!recording.header.device) {
    *error = "the recording holds no device";
    return nullptr;
  }
  // Write, Read and the packet builders all use kReportSize, so a recording with other lengths
  // could not be replayed.
  if (recording.header.inputLength != kReportSize || recording.header.outputLength != kReportSize) {
    *error = base::Format("the recording's reports are %zu and %zu bytes long, not %zu",
                          recording.header.inputLength, recording.header.outputLength, kReportSize);
    return nullptr;
  }
  return std::unique_ptr<ReplayPort>(
      new ReplayPort(*recording.header.device, RecordedExchanges(recording)));
}

ReplayPort::ReplayPort(HidInterfaceInfo device, std::vector<RecordedExchange> exchanges)
    : device_(std::move(device)), exchanges_(std::move(exchanges)) {}

std::vector<HidInterfaceInfo> ReplayPort::Enumerate() {
  return {device_};
}

// Handles come from nextHandle_ and are never reused; the mode is ignored.
HidHandle ReplayPort::Open(const std::string& path, OpenMode /*mode*/) {
  if (path != device_.path) return kInvalidHandle;
  std::lock_guard lock(mutex_);
  const HidHandle handle = nextHandle_++;
  handles_.insert(handle);
  return handle;
}

void ReplayPort::Close(HidHandle handle) {
  std::lock_guard lock(mutex_);
  handles_.erase(handle);
}

bool ReplayPort::GetReportLengths(HidHandle handle, size_t* inputLength, size_t* outputLength) {
  std::lock_guard lock(mutex_);
  if (handles_.count(handle) == 0 || inputLength == nullptr || outputLength == nullptr) {
    return false;
  }
  *inputLength = kReportSize;
  *outputLength = kReportSize;
  return true;
}

void ReplayPort::Flush(HidHandle handle) {
  std::lock_guard lock(mutex_);
  // Any valid handle clears the whole queue, not only its own answers.
  if (handles_.count(handle) != 0) outbox_.clear();
}

int ReplayPort::Write(HidHandle handle, std::span<const uint8_t> report) {
  std::lock_guard lock(mutex_);
  // Reports shorter than kReportSize are refused. Payload is read only from the first kReportSize
  // bytes.
  if (handles_.count(handle) == 0 || report.size() < kReportSize) return -1;
  const Channel channel = PacketChannel(report);
  // A new initialization packet replaces any unfinished message on that channel.
  if (IsInitPacket(report)) {
    Incoming message;
    message.command = PacketCommandOrSequence(report);
    message.total = PacketTotalLength(report);
    incoming_[channel] = std::move(message);
  } else {
    auto it = incoming_.find(channel);
    if (it == incoming_.end() || it->second.nextSequence != PacketCommandOrSequence(report)) {
      return static_cast<int>(report.size());  // a key ignores what belongs to no message
    }
    ++it->second.nextSequence;
  }
  Incoming& message = incoming_[channel];
  const size_t offset = IsInitPacket(report) ? kInitPayloadOffset : kContinuationPayloadOffset;
  // The count is clamped to both what the message still needs and what the report can carry.
  const size_t count = std::min(message.total - message.payload.size(), kReportSize - offset);
  message.payload.insert(message.payload.end(),
                         report.begin() + static_cast<std::ptrdiff_t>(offset),
                         report.begin() + static_cast<std::ptrdiff_t>(offset + count));
  // A total of 0 completes on the initialization packet alone. The answer is queued during Write,
  // before it returns.
  if (message.payload.size() >= message.total) {
    Incoming whole = std::move(message);
    incoming_.erase(channel);
    // CANCEL has no answer of its own: the answer of the cancelled request was already queued.
    if (whole.command != protocol::kCtapHidCancel) {
      AnswerLocked(channel, whole.command, whole.payload);
    }
    // A request may carry an encrypted PIN hash or a pinAuth.
    base::SecureWipe(whole.payload.data(), whole.payload.size());
  }
  return static_cast<int>(report.size());
}

int ReplayPort::Read(HidHandle handle, std::span<uint8_t> report, int timeoutMs) {
  {
    std::lock_guard lock(mutex_);
    // A caller buffer longer than kReportSize is zero-filled past the answer.
    if (handles_.count(handle) == 0 || report.size() < kReportSize) return -1;
    if (!outbox_.empty()) {
      std::fill(report.begin(), report.end(), uint8_t{0});
      std::copy(outbox_.front().begin(), outbox_.front().end(), report.begin());
      outbox_.pop_front();
      return static_cast<int>(kReportSize);
    }
  }
  // Every request is answered as it is written, so an empty queue stays empty.
  std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(timeoutMs, 0, kIdleReadMs)));
  return 0;
}

std::vector<std::string> ReplayPort::Failures() const {
  std::lock_guard lock(mutex_);
  return failures_;
}

// Makes four passes over exchanges_: unused and exact, unused through hidden bytes, used and
// exact, and used through hidden bytes. The first hit wins.
ReplayPort::RecordedExchange* ReplayPort::MatchLocked(uint8_t command,
                                                      const std::vector<uint8_t>& payload) {
  // INIT carries a fresh nonce every time: any recorded INIT will do.
  const bool init = command == protocol::kCtapHidInit;
  // In order of preference: unused before used (a session that asks twice is answered in the
  // recorded order), and an exact match before one through hidden bytes.
  for (const bool used : {false, true}) {
    for (const bool hidden : {false, true}) {
      for (RecordedExchange& exchange : exchanges_) {
        if (exchange.used != used || AnyRedacted(exchange.request) != hidden) continue;
        // INIT is matched by command alone, since its nonce differs every time.
        if (init ? exchange.request.command == command
                 : Matches(exchange.request, command, payload)) {
          return &exchange;
        }
      }
    }
  }
  return nullptr;
}

void ReplayPort::AnswerLocked(const Channel& channel, uint8_t command,
                              const std::vector<uint8_t>& payload) {
  RecordedExchange* exchange = MatchLocked(command, payload);
  const bool init = command == protocol::kCtapHidInit;
  // When the chosen INIT exchange cannot be rewritten, no other exchange is tried; the request
  // fails.
  if (exchange != nullptr && init &&
      (exchange->answer.payload.size() < kInitAnswerMinLength || AnyRedacted(exchange->answer) ||
       payload.size() != protocol::kCtapHidInitNonceSize)) {
    exchange = nullptr;
  }
  if (exchange == nullptr) {
    NoteLocked("no recorded answer for " + Describe(command, payload));
    const uint8_t code = protocol::kCtapHidErrOther;
    EnqueueLocked(channel, protocol::kCtapHidError, std::span<const uint8_t>(&code, 1));
    return;
  }
  // Marking it used makes the next identical request prefer the next recorded exchange.
  exchange->used = true;
  const Message& answer = exchange->answer;
  if (init) {
    std::vector<uint8_t> rewritten = answer.payload;
    // The caller's nonce, checked above to be kCtapHidInitNonceSize bytes, overwrites the recorded
    // nonce at the front.
    std::copy(payload.begin(), payload.end(), rewritten.begin());
    const uint32_t allocated = nextChannel_++;
    // The channel goes in big-endian right after the nonce: shifts of 24, 16, 8 and 0 turn
    // 0x00000002 into 00 00 00 02.
    for (size_t i = 0; i < 4; ++i) {
      rewritten[protocol::kCtapHidInitNonceSize + i] =
          static_cast<uint8_t>(allocated >> (24 - 8 * i));
    }
    EnqueueLocked(channel, answer.command, rewritten);
    return;
  }
  // What the recording hid cannot be played: the status alone tells the caller how it went.
  if (AnyRedacted(answer)) {
    NoteLocked("the answer to " + Describe(command, payload) +
               " was left out of the recording; replayed as its status alone");
    // Only the first payload byte is sent; an empty payload sends none.
    EnqueueLocked(channel, answer.command,
                  std::span<const uint8_t>(answer.payload).first(answer.payload.empty() ? 0 : 1));
    return;
  }
  EnqueueLocked(channel, answer.command, answer.payload);
}

void ReplayPort::NoteLocked(std::string failure) {
  base::Trace("ReplayPort: " + failure);
  // Notes past kMaxFailures go only to the trace.
  if (failures_.size() < kMaxFailures) failures_.push_back(std::move(failure));
}

void ReplayPort::EnqueueLocked(const Channel& channel, uint8_t command,
                               std::span<const uint8_t> payload) {
  // A recorded answer is at most a CTAPHID message long: its length was read from 16 bits and
  // its bytes from at most 128 continuations.
  payload = payload.first(std::min(payload.size(), protocol::kCtapHidMaxMessage));
  // A caller that writes without ever reading cannot make the queue grow without end.
  if (outbox_.size() >= kMaxQueuedReports) return;
  std::array<uint8_t, kReportSize> report{};
  size_t sent = std::min(payload.size(), protocol::kCtapHidInitPayloadSize);
  BuildInitPacket(report, channel, command, static_cast<uint16_t>(payload.size()),
                  payload.first(sent));
  outbox_.push_back(report);
  // Sequences count from 0. A payload one byte longer than kCtapHidInitPayloadSize takes the
  // initialization packet plus one continuation with sequence 0 carrying that byte.
  for (uint8_t sequence = 0; sent < payload.size(); ++sequence) {
    const size_t count = std::min(payload.size() - sent, protocol::kCtapHidContinuationPayloadSize);
    BuildContinuationPacket(report, channel, sequence, payload.subspan(sent, count));
    outbox_.push_back(report);
    sent += count;
  }
}

}  // namespace tolvane::transport
