/*
 * Wraps another HidPort, passes every call through to it, and records each report that was written
 * without error or read with at least one byte. Reports are grouped by direction and channel until
 * their CTAPHID message is whole. Only then are the redaction masks from RedactRequest or
 * RedactAnswer applied and the pieces written as lines. So with interleaved channels the file
 * order can differ from the wire order. sensitive_ carries a request's verdict over to the answer
 * on the same channel. The header is written just before the first line, so device and report
 * lengths reach it only if Open and GetReportLengths come first.
 */
#include "transport/recording_port.h"

#include <algorithm>

#include "base/secure_buffer.h"
#include "protocol/ctaphid.h"
#include "transport/ctaphid_packet.h"
#include "transport/recording_redaction.h"

namespace tolvane::transport {

namespace {

// Report id, channel, command, two length bytes: an initialization packet's head.
constexpr size_t kInitHeadLength = kInitPayloadOffset;
// A continuation packet's head ends where its payload starts: report id, channel and sequence
// byte.
constexpr size_t kContinuationHeadLength = kContinuationPayloadOffset;

// A report no message can be assembled from keeps its head and hides the rest.
void HideAfter(RecordedReport& report, size_t keep) {
  // Every byte gets a flag, so the line carries a full redaction list. Hidden bytes are also
  // zeroed, so their content never reaches FormatReportLine. A `keep` at or past the end hides
  // nothing.
  report.redacted.assign(report.bytes.size(), false);
  for (size_t i = keep; i < report.bytes.size(); ++i) {
    report.redacted[i] = true;
    report.bytes[i] = 0;
  }
}

}  // namespace

// timeMs of every report counts from start_. The header's device and lengths stay unset until Open
// and GetReportLengths fill them.
RecordingPort::RecordingPort(std::shared_ptr<HidPort> inner, std::unique_ptr<RecordingSink> sink,
                             std::string toolVersion, std::string date)
    : inner_(std::move(inner)), sink_(std::move(sink)), start_(std::chrono::steady_clock::now()) {
  header_.toolVersion = std::move(toolVersion);
  header_.date = std::move(date);
}

// Finish returns at once when it has already run, so an explicit Finish followed by destruction
// closes the sink once.
RecordingPort::~RecordingPort() {
  Finish();
}

// After finished_ is set, RecordLocked drops every report. A second call returns the first result.
// Unfinished messages are flushed hidden in map key order, not in arrival order, and
// WriteHeaderLocked still runs so that an empty session leaves a header line.
bool RecordingPort::Finish() {
  std::lock_guard lock(mutex_);
  if (finished_) return !failed_;
  for (auto& [key, message] : pending_) WriteHiddenLocked(message);
  pending_.clear();
  WriteHeaderLocked();
  finished_ = true;
  if (sink_ && !sink_->Close()) failed_ = true;
  return !failed_;
}

std::string RecordingPort::FailureReason() {
  std::lock_guard lock(mutex_);
  const std::string reason = sink_ ? sink_->FailureReason() : std::string();
  return reason.empty() ? "the recording could not be written" : reason;
}

// The list is kept so that Open can copy the full interface description into the header.
std::vector<HidInterfaceInfo> RecordingPort::Enumerate() {
  std::vector<HidInterfaceInfo> interfaces = inner_->Enumerate();
  std::lock_guard lock(mutex_);
  enumerated_ = interfaces;
  return interfaces;
}

// Only the first successful Open before the header is written names the device. A path missing
// from the last Enumerate is recorded with its path alone.
HidHandle RecordingPort::Open(const std::string& path, OpenMode mode) {
  const HidHandle handle = inner_->Open(path, mode);
  if (handle == kInvalidHandle) return handle;
  std::lock_guard lock(mutex_);
  if (!headerWritten_ && !header_.device) {
    const auto found =
        std::find_if(enumerated_.begin(), enumerated_.end(),
                     [&](const HidInterfaceInfo& info) { return info.path == path; });
    HidInterfaceInfo info;
    if (found != enumerated_.end()) {
      info = *found;
    } else {
      info.path = path;
    }
    header_.device = std::move(info);
  }
  return handle;
}

void RecordingPort::Close(HidHandle handle) {
  inner_->Close(handle);
}

// Lengths reported after the header was written are passed on but no longer recorded.
bool RecordingPort::GetReportLengths(HidHandle handle, size_t* inputLength, size_t* outputLength) {
  if (!inner_->GetReportLengths(handle, inputLength, outputLength)) return false;
  std::lock_guard lock(mutex_);
  if (!headerWritten_) {
    header_.inputLength = *inputLength;
    header_.outputLength = *outputLength;
  }
  return true;
}

void RecordingPort::Flush(HidHandle handle) {
  inner_->Flush(handle);
}

// The whole report span is recorded, whatever byte count the inner port reports as written.
int RecordingPort::Write(HidHandle handle, std::span<const uint8_t> report) {
  const int written = inner_->Write(handle, report);
  if (written >= 0) {
    std::lock_guard lock(mutex_);
    RecordLocked(ReportDirection::kToKey, report);
  }
  return written;
}

// Only the `read` bytes the inner port filled are recorded, never more than the span holds.
int RecordingPort::Read(HidHandle handle, std::span<uint8_t> report, int timeoutMs) {
  const int read = inner_->Read(handle, report, timeoutMs);
  if (read > 0) {
    std::lock_guard lock(mutex_);
    RecordLocked(ReportDirection::kFromKey,
                 report.first(std::min(static_cast<size_t>(read), report.size())));
  }
  return read;
}

void RecordingPort::RecordLocked(ReportDirection direction, std::span<const uint8_t> bytes) {
  if (finished_ || bytes.empty()) return;
  RecordedReport report;
  report.timeMs = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - start_)
                                            .count());
  report.direction = direction;
  // Truncating to kMaxRecordedReportLength keeps every line within what ParseRecording accepts.
  const size_t length = std::min(bytes.size(), kMaxRecordedReportLength);
  report.bytes.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));

  // A report this short is written at once with only its report id kept.
  if (length < kInitHeadLength) {
    // Too short to be a packet of either kind: nothing of it is judged, so nothing is kept.
    HideAfter(report, 1);
    WriteLineLocked(std::move(report));
    return;
  }
  const std::span<const uint8_t> view(report.bytes);
  // Requests and answers on one channel are assembled under separate keys.
  const Key key{direction, PacketChannel(view)};
  if (IsInitPacket(view)) {
    // A new message on a channel ends the one before it, whole or not.
    if (auto it = pending_.find(key); it != pending_.end()) {
      WriteHiddenLocked(it->second);
      pending_.erase(it);
    }
    PendingMessage message;
    message.command = PacketCommandOrSequence(view);
    message.total = PacketTotalLength(view);
    // This cannot underflow, because length is at least kInitHeadLength. With a total of 3 and
    // room to spare, count is 3, and the message completes below at once.
    const size_t count = std::min(message.total, length - kInitPayloadOffset);
    message.payload.assign(view.begin() + kInitPayloadOffset,
                           view.begin() + static_cast<std::ptrdiff_t>(kInitPayloadOffset + count));
    // reportOffset and messageOffset let the mask, indexed by message position, be mapped back
    // onto each report.
    message.pieces.push_back({std::move(report), kInitPayloadOffset, 0, count});
    pending_[key] = std::move(message);
  } else {
    auto it = pending_.find(key);
    // nextSequence starts at 0 and must match exactly. A mismatching report is written at once,
    // but the held message stays pending.
    if (it == pending_.end() || PacketCommandOrSequence(view) != it->second.nextSequence) {
      // A continuation of nothing we hold (or out of order) cannot be judged.
      HideAfter(report, kContinuationHeadLength);
      WriteLineLocked(std::move(report));
      return;
    }
    PendingMessage& message = it->second;
    // The remaining length is never negative, because a message reaching its total is removed in
    // CompleteLocked.
    const size_t count =
        std::min(message.total - message.payload.size(), length - kContinuationPayloadOffset);
    const size_t messageOffset = message.payload.size();
    message.payload.insert(
        message.payload.end(), view.begin() + kContinuationPayloadOffset,
        view.begin() + static_cast<std::ptrdiff_t>(kContinuationPayloadOffset + count));
    message.pieces.push_back({std::move(report), kContinuationPayloadOffset, messageOffset, count});
    ++message.nextSequence;
  }
  // A total of 0 completes on its initialization packet alone.
  if (pending_[key].payload.size() >= pending_[key].total) CompleteLocked(key);
}

void RecordingPort::CompleteLocked(const Key& key) {
  auto it = pending_.find(key);
  PendingMessage message = std::move(it->second);
  pending_.erase(it);
  const auto& [direction, channel] = key;
  std::vector<bool> mask;
  if (direction == ReportDirection::kToKey) {
    bool answerSensitive = false;
    mask = RedactRequest(message.command, message.payload, &answerSensitive);
    // CANCEL leaves the verdict alone, so the answer to the cancelled request is still judged by
    // that request.
    if (message.command != protocol::kCtapHidCancel) sensitive_[channel] = answerSensitive;
  } else {
    // A channel never seen reads as not sensitive; the lookup adds a false entry.
    mask = RedactAnswer(message.command, message.payload, sensitive_[channel]);
    // A keepalive precedes the real answer, so the verdict must survive it.
    if (message.command != protocol::kCtapHidKeepalive) sensitive_[channel] = false;
  }
  for (Piece& piece : message.pieces) {
    RecordedReport& report = piece.report;
    // An empty mask leaves redacted empty and the report whole. Masks are as long as the payload,
    // so every index below is in range.
    if (!mask.empty()) {
      report.redacted.assign(report.bytes.size(), false);
      for (size_t i = 0; i < piece.count; ++i) {
        if (!mask[piece.messageOffset + i]) continue;
        report.redacted[piece.reportOffset + i] = true;
        report.bytes[piece.reportOffset + i] = 0;
      }
    }
    WriteLineLocked(std::move(report));
  }
  // The reassembled copy held encrypted PIN hashes, tokens and pinAuth: not left in freed memory.
  base::SecureWipe(message.payload.data(), message.payload.size());
}

// Keeps each piece's packet head and hides its payload. Used for messages that were superseded or
// never finished.
void RecordingPort::WriteHiddenLocked(PendingMessage& message) {
  for (Piece& piece : message.pieces) {
    HideAfter(piece.report, piece.reportOffset);
    WriteLineLocked(std::move(piece.report));
  }
  message.pieces.clear();
  base::SecureWipe(message.payload.data(), message.payload.size());
}

// The flag is set before writing, so a failed header is never retried, and failed_ stays set for
// Finish to report.
void RecordingPort::WriteHeaderLocked() {
  if (headerWritten_) return;
  headerWritten_ = true;
  if (!sink_ || !sink_->WriteLine(FormatHeaderLine(header_))) failed_ = true;
}

// Writing the header first makes it the first line of every recording.
void RecordingPort::WriteLineLocked(RecordedReport report) {
  WriteHeaderLocked();
  if (!sink_ || !sink_->WriteLine(FormatReportLine(report))) failed_ = true;
}

}  // namespace tolvane::transport
