#include "transport/ctaphid_exchange.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <vector>

#include "base/secure_buffer.h"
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

// The detail of a write the port took only part of: the key is not given up on for it.
constexpr char kShortWrite[] = "short write";

using base::FailureKind;
using base::MakeFailure;
using Answer = base::Result<std::vector<uint8_t>>;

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
  // PIN exchanges pass through here: the last report read leaves no copy behind.
  ~Exchange() { base::SecureWipe(input_.data(), input_.size()); }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // Gives the session its channel. kChannelRefused: the key answered the INIT with a CTAPHID
  // error; kSilent: it did not answer it, or a read or write failed.
  base::Status AllocateChannel();
  // kRemoved when a write fails, kSilent when the port takes less than a report.
  base::Status SendMessage(uint8_t command, std::span<const uint8_t> message);
  Answer ReceiveResponse(uint8_t command);

 private:
  // The one place the ports' int results are read: a negative one is a failed handle (the key
  // was pulled out); otherwise the count of bytes.
  std::optional<size_t> PortResult(int result);
  bool WriteReport();
  // Waits for the initialization packet of the answer to `command`, or of an error frame, which
  // is then in input_. Keepalives are passed on, and a cancel request sent, meanwhile.
  base::Status AwaitAnswer(uint8_t command);
  // Waits for one report until `deadline`, at most one slice long.
  ReadResult ReadSlice(Clock::time_point deadline);
  bool SendCancel();
  bool IsOurs() const { return PacketChannel(input_) == session_.channel(); }
  // kRemoved after a failed read or write, `otherwise` else.
  base::Failure PortFailure(base::Failure otherwise) const {
    return portFailed_ ? MakeFailure(FailureKind::kRemoved) : std::move(otherwise);
  }

  KeySession& session_;
  HidPort& port_;
  const ExchangeLimits limits_;
  const HidHandle readHandle_;
  const HidHandle writeHandle_;
  std::vector<uint8_t> input_;
  std::vector<uint8_t> output_;
  bool portFailed_ = false;
};

std::optional<size_t> Exchange::PortResult(int result) {
  if (result < 0) {
    portFailed_ = true;
    return std::nullopt;
  }
  return static_cast<size_t>(result);
}

bool Exchange::WriteReport() {
  const std::optional<size_t> written = PortResult(port_.Write(writeHandle_, output_));
  return written && *written >= output_.size();
}

ReadResult Exchange::ReadSlice(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
  const auto wait = std::clamp(left, milliseconds{1}, kReadSlice);
  const std::optional<size_t> read =
      PortResult(port_.Read(readHandle_, input_, static_cast<int>(wait.count())));
  if (!read) return ReadResult::kFailed;
  if (*read == 0) return ReadResult::kNothing;
  // Only a whole report is one: padding a short one would make up the bytes it lacks (a
  // version of "0000", a length of 0), and the reads of every port are one report each.
  if (*read != input_.size()) {
    base::Trace(base::Format("ExchangeMessage: dropped a report of %zu bytes", *read));
    return ReadResult::kNothing;
  }
  return ReadResult::kReport;
}

base::Status Exchange::AllocateChannel() {
  const auto nonce = FreshNonce();
  BuildInitPacket(output_, protocol::kBroadcastChannel, protocol::kCtapHidInit,
                  protocol::kCtapHidInitNonceSize, nonce);
  if (!WriteReport()) {
    base::Trace("ExchangeMessage: INIT write failed");
    return MakeFailure(FailureKind::kSilent, 0, "INIT write failed");
  }
  const auto deadline = Clock::now() + milliseconds{limits_.silenceTimeoutMs};
  while (Clock::now() < deadline) {
    const ReadResult result = ReadSlice(deadline);
    if (result == ReadResult::kFailed) return MakeFailure(FailureKind::kSilent, 0, "INIT read");
    if (result == ReadResult::kNothing) continue;
    // An error frame carries no nonce: on the broadcast channel it is the key refusing the INIT
    // (busy, or a firmware that wants something else), and waiting on would only cost the whole
    // silence bound before saying less.
    if (PacketChannel(input_) == protocol::kBroadcastChannel &&
        PacketCommandOrSequence(input_) == protocol::kCtapHidError &&
        PacketTotalLength(input_) >= 1) {
      const uint8_t error = input_[kInitPayloadOffset];
      base::Trace(base::Format("ExchangeMessage: INIT answered with error 0x%02X", error));
      return MakeFailure(FailureKind::kChannelRefused, error);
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
      return MakeFailure(FailureKind::kSilent, 0, "reserved channel id");
    }
    session_.SetChannel(channel);
    return base::Status::Ok();
  }
  base::Trace("ExchangeMessage: no INIT answer");
  return MakeFailure(FailureKind::kSilent, 0, "no INIT answer");
}

base::Status Exchange::SendMessage(uint8_t command, std::span<const uint8_t> message) {
  const base::Failure shortWrite = MakeFailure(FailureKind::kSilent, 0, kShortWrite);
  const auto total = static_cast<uint16_t>(message.size());
  size_t sent = std::min(message.size(), protocol::kCtapHidInitPayloadSize);
  BuildInitPacket(output_, session_.channel(), command, total, message.first(sent));
  if (!WriteReport()) return PortFailure(shortWrite);
  for (uint8_t sequence = 0; sent < message.size(); ++sequence) {
    const size_t count = std::min(message.size() - sent, protocol::kCtapHidContinuationPayloadSize);
    BuildContinuationPacket(output_, session_.channel(), sequence, message.subspan(sent, count));
    if (!WriteReport()) return PortFailure(shortWrite);
    sent += count;
  }
  return base::Status::Ok();
}

bool Exchange::SendCancel() {
  BuildInitPacket(output_, session_.channel(), protocol::kCtapHidCancel, 0, {});
  return WriteReport();
}

base::Status Exchange::AwaitAnswer(uint8_t command) {
  const milliseconds silence{limits_.silenceTimeoutMs};
  const base::Failure silent = MakeFailure(FailureKind::kSilent);
  auto silenceDeadline = Clock::now() + silence;
  auto keepaliveDeadline = Clock::time_point::max();
  bool cancelSent = false;

  // Only our channel's reports move the deadlines, so foreign traffic or junk cannot keep us
  // waiting.
  for (;;) {
    if (!cancelSent && session_.TakeCancelRequest()) {
      if (!SendCancel()) return PortFailure(MakeFailure(FailureKind::kSilent, 0, kShortWrite));
      cancelSent = true;
    }
    const auto deadline = std::min(silenceDeadline, keepaliveDeadline);
    if (Clock::now() >= deadline) {
      base::Trace(deadline == keepaliveDeadline ? "ExchangeMessage: keepalives too long"
                                                : "ExchangeMessage: key went silent");
      return silent;
    }
    const ReadResult result = ReadSlice(deadline);
    if (result == ReadResult::kFailed) return PortFailure(silent);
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
    if (received == command || received == protocol::kCtapHidError) return base::Status::Ok();
  }
}

Answer Exchange::ReceiveResponse(uint8_t command) {
  if (base::Status started = AwaitAnswer(command); !started) return started.failure();
  const milliseconds silence{limits_.silenceTimeoutMs};
  const base::Failure silent = MakeFailure(FailureKind::kSilent);
  // The error code is the frame's first byte; nothing after it is read.
  if (PacketCommandOrSequence(input_) == protocol::kCtapHidError) {
    return MakeFailure(FailureKind::kCtapHidError, input_[kInitPayloadOffset]);
  }
  const size_t total = PacketTotalLength(input_);
  if (total > protocol::kCtapHidMaxMessage) {
    base::Trace(base::Format("ExchangeMessage: response of %zu bytes refused", total));
    return MakeFailure(FailureKind::kTooLarge, static_cast<int64_t>(total));
  }
  // Sized once: a growing vector would leave copies of a PIN answer in the blocks it gave up.
  std::vector<uint8_t> answer(total);
  size_t copied = std::min(total, protocol::kCtapHidInitPayloadSize);
  std::copy_n(input_.begin() + kInitPayloadOffset, copied, answer.begin());

  uint8_t sequence = 0;
  auto silenceDeadline = Clock::now() + silence;
  while (copied < total) {
    if (Clock::now() >= silenceDeadline) {
      base::Trace("ExchangeMessage: key went silent within a response");
      base::SecureWipe(answer.data(), answer.size());
      return silent;
    }
    const ReadResult result = ReadSlice(silenceDeadline);
    if (result == ReadResult::kFailed) {
      base::SecureWipe(answer.data(), answer.size());
      return PortFailure(silent);
    }
    if (result == ReadResult::kNothing || !IsOurs()) continue;
    // A key that gives up half-way through its answer says why with an error frame.
    if (PacketCommandOrSequence(input_) == protocol::kCtapHidError &&
        PacketTotalLength(input_) >= 1) {
      base::Trace("ExchangeMessage: error frame within a response");
      base::SecureWipe(answer.data(), answer.size());
      return MakeFailure(FailureKind::kCtapHidError, input_[kInitPayloadOffset]);
    }
    if (PacketCommandOrSequence(input_) != sequence) {
      base::Trace("ExchangeMessage: continuation out of sequence");
      base::SecureWipe(answer.data(), answer.size());
      return MakeFailure(FailureKind::kMalformed);
    }
    const size_t count = std::min(total - copied, protocol::kCtapHidContinuationPayloadSize);
    std::copy_n(input_.begin() + kContinuationPayloadOffset, count, answer.begin() + copied);
    copied += count;
    ++sequence;
    silenceDeadline = Clock::now() + silence;
  }
  return answer;
}

// What the job remembers of a failure: once a key has been given up on, or was pulled out, the
// rest of the job leaves it alone.
base::Failure Remember(KeySession& session, base::Failure failure) {
  if (failure.Is(FailureKind::kSilent) && failure.detail != kShortWrite) {
    base::Trace("ExchangeMessage: the key does not answer; nothing more is sent to it in this job");
    session.MarkUnresponsive();
  } else if (failure.Is(FailureKind::kRemoved)) {
    base::Trace("ExchangeMessage: a read or write failed; the key was removed");
    session.MarkRemoved();
  }
  return failure;
}

}  // namespace

Answer ExchangeMessage(KeySession& session, std::span<const uint8_t> request, uint8_t command) {
  HidPort* port = session.port();
  const DeviceRecord& selected = session.key();
  if (port == nullptr || !session.Ready() || selected.readHandle == kInvalidHandle ||
      selected.writeHandle == kInvalidHandle) {
    return MakeFailure(FailureKind::kNoKey);
  }
  if (session.response().removed) return MakeFailure(FailureKind::kRemoved);
  if (session.response().unresponsive) return MakeFailure(FailureKind::kSilent);
  if (request.size() > protocol::kCtapHidMaxMessage) {
    return MakeFailure(FailureKind::kTooLarge, static_cast<int64_t>(request.size()), "request");
  }
  // A cancel asked for while no exchange was waiting belongs to nothing.
  session.TakeCancelRequest();

  port->Flush(selected.writeHandle);
  port->Flush(selected.readHandle);
  size_t inputLength = 0;
  size_t outputLength = 0;
  // A key whose lengths cannot be had (one just pulled out, for one) cannot be told apart from
  // one that never answers; nothing is remembered of it.
  if (!port->GetReportLengths(selected.writeHandle, &inputLength, &outputLength) ||
      inputLength < kReportSize || outputLength < kReportSize || inputLength > kMaxReportLength ||
      outputLength > kMaxReportLength) {
    return MakeFailure(FailureKind::kSilent, 0, "report lengths");
  }

  Exchange exchange(session, *port, inputLength, outputLength);
  if (session.ChannelPending()) {
    // Stays pending when the INIT fails, so that the next job (or, after a refusal, the next
    // request) tries again. A key that fails its INIT, by a failed read or write too, never
    // answered: one that is not there at all (a software authenticator nobody started) looks
    // the same. One that refused it is there and said why: that ends this request alone.
    base::Status channel = exchange.AllocateChannel();
    if (!channel) {
      if (channel.failure().Is(FailureKind::kChannelRefused)) {
        session.MarkChannelRefused(static_cast<uint8_t>(channel.failure().code));
        return channel.failure();
      }
      return Remember(session, channel.failure());
    }
  }
  if (base::Status sent = exchange.SendMessage(command, request); !sent) {
    return Remember(session, sent.failure());
  }
  Answer answer = exchange.ReceiveResponse(command);
  if (answer) {
    session.MarkAnswered();
    return answer;
  }
  return Remember(session, answer.failure());
}

}  // namespace tolvane::transport
