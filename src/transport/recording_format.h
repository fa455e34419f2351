#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "transport/hid_port.h"

namespace tolvane::transport {

// A recorded session is JSON Lines: one header line, then one line per HID report in the order
// the reports were written out. Bytes a recording may not keep (PIN material, tokens, pinAuth)
// are written as "xx" in the hex, so the file keeps every length but none of their content.
inline constexpr int kRecordingFormat = 1;
inline constexpr char kRecordingMagic[] = "tolvane-recording";

// A recording is read from outside the tool, so everything about it is bounded.
inline constexpr size_t kMaxRecordingLineLength = 16384;
inline constexpr size_t kMaxRecordingLines = 100000;  // reports, besides the header
inline constexpr size_t kMaxRecordingBytes = 64 * 1024 * 1024;
inline constexpr size_t kMaxRecordedReportLength = 4096;

struct RecordingHeader {
  std::string toolVersion;
  std::string date;                        // ISO 8601, UTC
  std::optional<HidInterfaceInfo> device;  // the interface the session talked to, if any
  size_t inputLength = 0;                  // report lengths including the report id; 0 unknown
  size_t outputLength = 0;
};

enum class ReportDirection { kToKey, kFromKey };

struct RecordedReport {
  uint64_t timeMs = 0;  // since the recording started
  ReportDirection direction = ReportDirection::kToKey;
  std::vector<uint8_t> bytes;  // the report, report id first; redacted bytes are 0
  std::vector<bool> redacted;  // one flag per byte, or empty when nothing is redacted

  bool IsRedacted(size_t index) const { return index < redacted.size() && redacted[index]; }
};

struct Recording {
  RecordingHeader header;
  std::vector<RecordedReport> reports;
};

std::string FormatHeaderLine(const RecordingHeader& header);
std::string FormatReportLine(const RecordedReport& report);

// Parses a whole recording. False with a reason naming the line when anything in it is not as
// FormatHeaderLine and FormatReportLine write it, or exceeds the bounds above.
bool ParseRecording(std::string_view text, Recording* recording, std::string* error);

// Reads and parses the file at `path` (at most kMaxRecordingBytes).
bool LoadRecording(const std::string& path, Recording* recording, std::string* error);

}  // namespace tolvane::transport
