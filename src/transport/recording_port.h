#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "transport/hid_port.h"
#include "transport/recording_format.h"

namespace tolvane::transport {

// Where the lines of a recording go.
class RecordingSink {
 public:
  virtual ~RecordingSink() = default;
  // One line, without its line feed; false when it could not be written.
  virtual bool WriteLine(std::string_view line) = 0;
  // The end of the recording; false when what was written may not be kept.
  virtual bool Close() { return true; }
  // After a failed write or Close, what went wrong, in words to show; empty when unknown.
  virtual std::string FailureReason() const { return {}; }
};

// A HidPort that records every report sent to and received from the port it wraps, whatever that
// is (hidapi, UDP, the simulated key, a replay). Reports are held until their CTAPHID message is
// whole, so that a secret spread over continuation packets is recognised before any of it is
// written (see recording_redaction.h).
class RecordingPort : public HidPort {
 public:
  // `toolVersion` and `date` go into the header.
  RecordingPort(std::shared_ptr<HidPort> inner, std::unique_ptr<RecordingSink> sink,
                std::string toolVersion, std::string date);
  // Finishes the recording if Finish was not called.
  ~RecordingPort() override;
  RecordingPort(const RecordingPort&) = delete;
  RecordingPort& operator=(const RecordingPort&) = delete;

  // Writes what is still held (a message never completed is written with its whole payload
  // hidden) and the header if nothing else was written, then closes the sink. False when any
  // line of the recording could not be written. Later reports pass through unrecorded.
  bool Finish();
  // After Finish returned false: the sink's reason, or a general one.
  std::string FailureReason();

  std::vector<HidInterfaceInfo> Enumerate() override;
  HidHandle Open(const std::string& path, OpenMode mode) override;
  void Close(HidHandle handle) override;
  bool GetReportLengths(HidHandle handle, size_t* inputLength, size_t* outputLength) override;
  void Flush(HidHandle handle) override;
  int Write(HidHandle handle, std::span<const uint8_t> report) override;
  int Read(HidHandle handle, std::span<uint8_t> report, int timeoutMs) override;

 private:
  // One report of a message being assembled, and where its payload bytes sit in the message.
  struct Piece {
    RecordedReport report;
    size_t reportOffset = 0;
    size_t messageOffset = 0;
    size_t count = 0;
  };
  struct PendingMessage {
    uint8_t command = 0;
    size_t total = 0;
    uint8_t nextSequence = 0;
    std::vector<uint8_t> payload;
    std::vector<Piece> pieces;
  };
  using Key = std::pair<ReportDirection, std::array<uint8_t, 4>>;

  void RecordLocked(ReportDirection direction, std::span<const uint8_t> bytes);
  void CompleteLocked(const Key& key);
  void WriteHiddenLocked(PendingMessage& message);
  void WriteLineLocked(RecordedReport report);
  void WriteHeaderLocked();

  const std::shared_ptr<HidPort> inner_;
  std::unique_ptr<RecordingSink> sink_;
  const std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  RecordingHeader header_;
  std::vector<HidInterfaceInfo> enumerated_;
  bool headerWritten_ = false;
  bool finished_ = false;
  bool failed_ = false;
  std::map<Key, PendingMessage> pending_;
  // Channels whose last request was one whose answer a recording may not keep.
  std::map<std::array<uint8_t, 4>, bool> sensitive_;
};

}  // namespace tolvane::transport
