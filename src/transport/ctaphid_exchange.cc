#include "transport/ctaphid_exchange.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "base/text.h"
#include "base/trace.h"
#include "protocol/ctaphid.h"
#include "transport/ctaphid_packet.h"
#include "transport/key_session.h"

namespace tolvane::transport {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Reads wait in short slices so that a cancel request is seen while a key waits for a touch.
constexpr milliseconds kReadSlice{100};
// A HID interface claiming larger reports than this is not one we can talk to.
constexpr size_t kMaxReportLength = 4096;
// The INIT response payload holds the nonce and then the channel id; we read nothing further.
constexpr size_t kInitResponseMinLength = protocol::kCtapHidInitNonceSize + 4;
constexpr size_t kInitChannelOffset = kInitPayloadOffset + protocol::kCtapHidInitNonceSize;

std::array<uint8_t, protocol::kCtapHidInitNonceSize> FreshNonce() {
  // The nonce only pairs our INIT with its answer; it need not be unpredictable.
  std::random_device source;
  std::array<uint8_t, protocol::kCtapHidInitNonceSize> nonce{};
  for (uint8_t& b : nonce) b = static_cast<uint8_t>(source());
  return nonce;
}

enum class ReadResult { kReport, kNothing, kFailed };

// How waiting for a response ended.
enum class Received {
  kAnswer,      // the answer to our command
  kErrorFrame,  // a CTAPHID error frame in its place
  kGaveUp,      // the key stayed silent, or sent keepalives past the budget
  kFailed,      // a port failure, or an answer we refuse
};

// The state of one ExchangeMessage call: the selected key's handles and one report buffer for
// each direction, sized as the key's report lengths.
class Exchange {
 public:
  Exchange(KeySession& session, HidPort& port, size_t inputLength, size_t outputLength)
      : session_(session),
        port_(port),
        limits_(session.limits()),
        readHandle_(session.key().readHandle),
        writeHandle_(session.key().writeHandle),
        input_(inputLength),
        output_(outputLength) {}

  // kAnswer: a channel was allocated. kErrorFrame: the key answered the INIT with a CTAPHID
  // error, whose code is then the one byte of `response`.
  Received AllocateChannel(uint8_t* response, size_t* responseLength);
  bool SendMessage(uint8_t command, std::span<const uint8_t> message);
  Received ReceiveResponse(uint8_t command, uint8_t* response, size_t* responseLength);
  // Whether a read or write on the key's handles failed (not a timeout, not a short write).
  bool PortFailed() const { return portFailed_; }

 private:
  bool WriteReport();
  // Waits for one report until `deadline`, at most one slice long.
  ReadResult ReadSlice(Clock::time_point deadline);
  bool SendCancel();
  bool IsOurs() const { return PacketChannel(input_) == session_.channel(); }

  KeySession& session_;
  HidPort& port_;
  const ExchangeLimits limits_;
  const HidHandle readHandle_;
  const HidHandle writeHandle_;
  std::vector<uint8_t> input_;
  std::vector<uint8_t> output_;
  bool portFailed_ = false;
};

bool Exchange::WriteReport() {
  const int written = port_.Write(writeHandle_, output_);
  if (written < 0) portFailed_ = true;
  return written >= 0 && static_cast<size_t>(written) >= output_.size();
}

ReadResult Exchange::ReadSlice(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
  const auto wait = std::clamp(left, milliseconds{1}, kReadSlice);
  const int read = port_.Read(readHandle_, input_, static_cast<int>(wait.count()));
  if (read < 0) {
    portFailed_ = true;
    return ReadResult::kFailed;
  }
  if (read == 0) return ReadResult::kNothing;
  // Only a whole report is one: padding a short one would make up the bytes it lacks (a
  // version of "0000", a length of 0), and the reads of every port are one report each.
  if (static_cast<size_t>(read) != input_.size()) {
    base::Trace(base::Format("ExchangeMessage: dropped a report of %d bytes", read));
    return ReadResult::kNothing;
  }
  return ReadResult::kReport;
}

Received Exchange::AllocateChannel(uint8_t* response, size_t* responseLength) {
  const auto nonce = FreshNonce();
  BuildInitPacket(output_, protocol::kBroadcastChannel, protocol::kCtapHidInit,
                  protocol::kCtapHidInitNonceSize, nonce);
  if (!WriteReport()) {
    base::Trace("ExchangeMessage: INIT write failed");
    return Received::kFailed;
  }
  const auto deadline = Clock::now() + milliseconds{limits_.silenceTimeoutMs};
  while (Clock::now() < deadline) {
    const ReadResult result = ReadSlice(deadline);
    if (result == ReadResult::kFailed) return Received::kFailed;
    if (result == ReadResult::kNothing) continue;
    // An error frame carries no nonce: on the broadcast channel it is the key refusing the INIT
    // (busy, or a firmware that wants something else), and waiting on would only cost the whole
    // silence bound before saying less.
    if (PacketChannel(input_) == protocol::kBroadcastChannel &&
        PacketCommandOrSequence(input_) == protocol::kCtapHidError &&
        PacketTotalLength(input_) >= 1 && *responseLength >= 1) {
      base::Trace(base::Format("ExchangeMessage: INIT answered with error 0x%02X",
                               input_[kInitPayloadOffset]));
      response[0] = input_[kInitPayloadOffset];
      *responseLength = 1;
      return Received::kErrorFrame;
    }
    // Another application's INIT answer on the broadcast channel carries its own nonce.
    if (PacketChannel(input_) != protocol::kBroadcastChannel ||
        PacketCommandOrSequence(input_) != protocol::kCtapHidInit ||
        PacketTotalLength(input_) < kInitResponseMinLength ||
        !std::equal(nonce.begin(), nonce.end(), input_.begin() + kInitPayloadOffset)) {
      continue;
    }
    ChannelId channel;
    std::copy_n(input_.begin() + kInitChannelOffset, channel.size(), channel.begin());
    if (channel == protocol::kBroadcastChannel || channel == ChannelId{}) {
      base::Trace("ExchangeMessage: key allocated a reserved channel id");
      return Received::kFailed;
    }
    session_.SetChannel(channel);
    return Received::kAnswer;
  }
  base::Trace("ExchangeMessage: no INIT answer");
  return Received::kGaveUp;
}

bool Exchange::SendMessage(uint8_t command, std::span<const uint8_t> message) {
  const auto total = static_cast<uint16_t>(message.size());
  size_t sent = std::min(message.size(), protocol::kCtapHidInitPayloadSize);
  BuildInitPacket(output_, session_.channel(), command, total, message.first(sent));
  if (!WriteReport()) return false;
  for (uint8_t sequence = 0; sent < message.size(); ++sequence) {
    const size_t count = std::min(message.size() - sent, protocol::kCtapHidContinuationPayloadSize);
    BuildContinuationPacket(output_, session_.channel(), sequence, message.subspan(sent, count));
    if (!WriteReport()) return false;
    sent += count;
  }
  return true;
}

bool Exchange::SendCancel() {
  BuildInitPacket(output_, session_.channel(), protocol::kCtapHidCancel, 0, {});
  return WriteReport();
}

Received Exchange::ReceiveResponse(uint8_t command, uint8_t* response, size_t* responseLength) {
  const milliseconds silence{limits_.silenceTimeoutMs};
  auto silenceDeadline = Clock::now() + silence;
  auto keepaliveDeadline = Clock::time_point::max();
  bool cancelSent = false;

  // Wait for the initialization packet of the answer. Only our channel's reports move the
  // deadlines, so foreign traffic or junk cannot keep us waiting.
  for (;;) {
    if (!cancelSent && session_.TakeCancelRequest()) {
      if (!SendCancel()) return Received::kFailed;
      cancelSent = true;
    }
    const auto deadline = std::min(silenceDeadline, keepaliveDeadline);
    if (Clock::now() >= deadline) {
      base::Trace(deadline == keepaliveDeadline ? "ExchangeMessage: keepalives too long"
                                                : "ExchangeMessage: key went silent");
      return Received::kGaveUp;
    }
    const ReadResult result = ReadSlice(deadline);
    if (result == ReadResult::kFailed) return Received::kFailed;
    if (result == ReadResult::kNothing || !IsOurs()) continue;
    const uint8_t received = PacketCommandOrSequence(input_);
    const uint16_t length = PacketTotalLength(input_);
    if (received == protocol::kCtapHidKeepalive) {
      const auto now = Clock::now();
      if (keepaliveDeadline == Clock::time_point::max()) {
        keepaliveDeadline = now + milliseconds{limits_.keepaliveBudgetMs};
      }
      silenceDeadline = now + silence;
      if (length >= 1) session_.NotifyKeepalive(input_[kInitPayloadOffset]);
      continue;
    }
    if (length == 0) continue;
    if (received == command || received == protocol::kCtapHidError) break;
  }

  const bool errorFrame = PacketCommandOrSequence(input_) == protocol::kCtapHidError;
  const size_t total = PacketTotalLength(input_);
  if (total > *responseLength || total > protocol::kCtapHidMaxMessage) {
    base::Trace(base::Format("ExchangeMessage: response of %zu bytes refused", total));
    return Received::kFailed;
  }
  size_t copied = std::min(total, protocol::kCtapHidInitPayloadSize);
  std::copy_n(input_.begin() + kInitPayloadOffset, copied, response);

  uint8_t sequence = 0;
  silenceDeadline = Clock::now() + silence;
  while (copied < total) {
    if (Clock::now() >= silenceDeadline) {
      base::Trace("ExchangeMessage: key went silent within a response");
      return Received::kGaveUp;
    }
    const ReadResult result = ReadSlice(silenceDeadline);
    if (result == ReadResult::kFailed) return Received::kFailed;
    if (result == ReadResult::kNothing || !IsOurs()) continue;
    // A key that gives up half-way through its answer says why with an error frame.
    if (PacketCommandOrSequence(input_) == protocol::kCtapHidError &&
        PacketTotalLength(input_) >= 1) {
      base::Trace("ExchangeMessage: error frame within a response");
      response[0] = input_[kInitPayloadOffset];
      *responseLength = 1;
      return Received::kErrorFrame;
    }
    if (PacketCommandOrSequence(input_) != sequence) {
      base::Trace("ExchangeMessage: continuation out of sequence");
      return Received::kFailed;
    }
    const size_t count = std::min(total - copied, protocol::kCtapHidContinuationPayloadSize);
    std::copy_n(input_.begin() + kContinuationPayloadOffset, count, response + copied);
    copied += count;
    ++sequence;
    silenceDeadline = Clock::now() + silence;
  }
  *responseLength = total;
  return errorFrame ? Received::kErrorFrame : Received::kAnswer;
}

// Once a key has been given up on, the rest of the job leaves it alone.
void GiveUp(KeySession& session) {
  base::Trace("ExchangeMessage: the key does not answer; nothing more is sent to it in this job");
  session.MarkUnresponsive();
}

// A handle that failed a read or write after the key allocated its channel stays failed: the key
// was pulled out, and is gone for the rest of the job.
int KeyRemoved(KeySession& session) {
  base::Trace("ExchangeMessage: a read or write failed; the key was removed");
  session.MarkRemoved();
  return -1;
}

}  // namespace

int ExchangeMessage(KeySession& session, std::span<const uint8_t> request, uint8_t* response,
                    size_t* responseLength, uint8_t command) {
  HidPort* port = session.port();
  const DeviceRecord& selected = session.key();
  if (port == nullptr || !session.Ready() || selected.readHandle == kInvalidHandle ||
      selected.writeHandle == kInvalidHandle) {
    return -1;
  }
  if (response == nullptr || responseLength == nullptr ||
      request.size() > protocol::kCtapHidMaxMessage || session.response().unresponsive ||
      session.response().removed) {
    return -1;
  }
  // A cancel asked for while no exchange was waiting belongs to nothing.
  session.TakeCancelRequest();

  port->Flush(selected.writeHandle);
  port->Flush(selected.readHandle);
  size_t inputLength = 0;
  size_t outputLength = 0;
  if (!port->GetReportLengths(selected.writeHandle, &inputLength, &outputLength) ||
      inputLength < kReportSize || outputLength < kReportSize || inputLength > kMaxReportLength ||
      outputLength > kMaxReportLength) {
    return -1;
  }

  Exchange exchange(session, *port, inputLength, outputLength);
  if (session.ChannelPending()) {
    // Stays pending when the INIT fails, so that the next job (or, after an error frame, the
    // next request) tries again. A key that fails its INIT, by a failed read or write too,
    // never answered: one that is not there at all (a software authenticator nobody started)
    // looks the same.
    switch (exchange.AllocateChannel(response, responseLength)) {
      case Received::kAnswer: break;
      // The key is there and said why: its error ends this request like any error frame.
      case Received::kErrorFrame: session.MarkChannelRefused(response[0]); return 0;
      case Received::kGaveUp:
      case Received::kFailed: GiveUp(session); return -1;
    }
  }
  if (!exchange.SendMessage(command, request)) {
    return exchange.PortFailed() ? KeyRemoved(session) : -1;
  }
  switch (exchange.ReceiveResponse(command, response, responseLength)) {
    case Received::kAnswer: session.MarkAnswered(); return 0;
    case Received::kErrorFrame: return 0;
    case Received::kGaveUp: GiveUp(session); return -1;
    case Received::kFailed: return exchange.PortFailed() ? KeyRemoved(session) : -1;
  }
  return -1;
}

}  // namespace tolvane::transport
