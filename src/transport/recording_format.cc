/*
 * Reads and writes the JSON-lines recording format: a header line, then one line per report giving
 * its time, direction and hex bytes. The two Format functions write lines that ParseRecording
 * reads back, and a redacted byte travels as "xx". Size, line count and line length are bounded
 * before parsing, and text from the file is sanitized where it enters.
 */
#include "transport/recording_format.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "base/file_system.h"
#include "base/text.h"
#include "base/unique_fd.h"

namespace tolvane::transport {

namespace {

using Json = nlohmann::json;

constexpr char kHexDigits[] = "0123456789abcdef";
// No hex pair can equal it, because HexValue refuses 'x'.
constexpr char kRedactedByte[] = "xx";

// Indent -1 keeps each value on a single line, which the one-record-per-line format needs; the
// template serves both ordered and plain JSON.
template <typename AnyJson>
std::string Dump(const AnyJson& value) {
  // Text from a key or the environment may be no valid UTF-8; it is written with U+FFFD.
  return value.dump(-1, ' ', false, AnyJson::error_handler_t::replace);
}

std::string LineError(size_t line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Each pair becomes one byte, and `redacted` stays empty unless some pair is "xx". For example
// "01xx" gives bytes {0x01, 0x00} and redacted {false, true}.
bool ParseHex(std::string_view hex, RecordedReport* report, std::string* what) {
  if (hex.size() % 2 != 0) {
    *what = "hex of odd length";
    return false;
  }
  const size_t length = hex.size() / 2;
  // Empty hex counts as a zero-byte report and is refused, so every parsed report has at least one
  // byte.
  if (length == 0 || length > kMaxRecordedReportLength) {
    *what = "a report of " + std::to_string(length) + " bytes";
    return false;
  }
  report->bytes.assign(length, 0);
  report->redacted.clear();
  for (size_t i = 0; i < length; ++i) {
    const std::string_view pair = hex.substr(2 * i, 2);
    if (pair == kRedactedByte) {
      if (report->redacted.empty()) report->redacted.assign(length, false);
      report->redacted[i] = true;
      continue;
    }
    const int high = HexValue(pair[0]);
    const int low = HexValue(pair[1]);
    if (high < 0 || low < 0) {
      *what = "not hexadecimal at byte " + std::to_string(i);
      return false;
    }
    report->bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

// An unsigned member no larger than `max`.
bool GetUnsigned(const Json& object, const char* name, uint64_t max, uint64_t* value) {
  const auto it = object.find(name);
  // Negative or fractional numbers and strings fail is_number_unsigned. The value is stored even
  // when it is over `max`, but then false comes back.
  if (it == object.end() || !it->is_number_unsigned()) return false;
  *value = it->get<uint64_t>();
  return *value <= max;
}

bool GetString(const Json& object, const char* name, std::string* value) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return false;
  *value = it->get<std::string>();
  return true;
}

bool ParseDevice(const Json& device, HidInterfaceInfo* info, std::string* what) {
  uint64_t vendor = 0, product = 0, release = 0, usagePage = 0, usage = 0;
  // The serial number is not among the members read, so a parsed device keeps an empty serial.
  if (!device.is_object() || !GetString(device, "path", &info->path) ||
      !GetString(device, "productName", &info->productName) ||
      !GetUnsigned(device, "vendorId", 0xFFFF, &vendor) ||
      !GetUnsigned(device, "productId", 0xFFFF, &product) ||
      !GetUnsigned(device, "release", 0xFFFF, &release) ||
      !GetUnsigned(device, "usagePage", 0xFFFF, &usagePage) ||
      !GetUnsigned(device, "usage", 0xFFFF, &usage)) {
    *what = "the device record lacks a member or has one of the wrong type";
    return false;
  }
  // Shown and matched later, so it is made safe here where it enters.
  info->path = base::SanitizeUntrustedText(info->path);
  info->productName = base::SanitizeUtf8(info->productName);
  // Nothing is cut here: GetUnsigned has already bounded each value to 0xFFFF.
  info->vendorId = static_cast<uint16_t>(vendor);
  info->productId = static_cast<uint16_t>(product);
  info->release = static_cast<uint16_t>(release);
  info->usagePage = static_cast<uint16_t>(usagePage);
  info->usage = static_cast<uint16_t>(usage);
  return true;
}

bool ParseHeader(const Json& line, RecordingHeader* header, std::string* what) {
  std::string magic;
  uint64_t format = 0, input = 0, output = 0;
  // The magic member is checked first, so a file that is no recording gets this plain error rather
  // than one about a missing member.
  if (!line.is_object() || !GetString(line, "recording", &magic) || magic != kRecordingMagic) {
    *what = "not a recording header";
    return false;
  }
  if (!GetUnsigned(line, "format", 1000, &format) || format != kRecordingFormat) {
    *what = "a recording format this version does not read";
    return false;
  }
  if (!GetString(line, "version", &header->toolVersion) ||
      !GetString(line, "date", &header->date) ||
      !GetUnsigned(line, "inputLength", kMaxRecordedReportLength, &input) ||
      !GetUnsigned(line, "outputLength", kMaxRecordedReportLength, &output)) {
    *what = "the header lacks a member or has one of the wrong type";
    return false;
  }
  header->toolVersion = base::SanitizeUntrustedText(header->toolVersion);
  header->date = base::SanitizeUntrustedText(header->date);
  header->inputLength = input;
  header->outputLength = output;
  // The member must be present. JSON null means no device, and any other value must parse as a
  // device record.
  const auto device = line.find("device");
  if (device == line.end()) {
    *what = "the header has no device member";
    return false;
  }
  if (!device->is_null()) {
    HidInterfaceInfo info;
    if (!ParseDevice(*device, &info, what)) return false;
    header->device = std::move(info);
  }
  return true;
}

bool ParseReport(const Json& line, RecordedReport* report, std::string* what) {
  std::string direction, hex;
  // `t` is bounded to 32 bits: 4294967295 milliseconds, about 49.7 days.
  if (!line.is_object() || !GetUnsigned(line, "t", UINT32_MAX, &report->timeMs) ||
      !GetString(line, "dir", &direction) || !GetString(line, "hex", &hex)) {
    *what = "a report line wants \"t\", \"dir\" and \"hex\"";
    return false;
  }
  if (direction == "out") {
    report->direction = ReportDirection::kToKey;
  } else if (direction == "in") {
    report->direction = ReportDirection::kFromKey;
  } else {
    *what = "\"dir\" is neither \"out\" nor \"in\"";
    return false;
  }
  return ParseHex(hex, report, what);
}

}  // namespace

std::string FormatHeaderLine(const RecordingHeader& header) {
  // Ordered, so that the file says what it is in its first bytes.
  nlohmann::ordered_json line = nlohmann::ordered_json::object();
  line["recording"] = kRecordingMagic;
  line["format"] = kRecordingFormat;
  line["version"] = header.toolVersion;
  line["date"] = header.date;
  // With no device the member is written as null rather than left out, because ParseHeader
  // requires it.
  if (header.device) {
    const HidInterfaceInfo& info = *header.device;
    line["device"] = {
        {"path", info.path},       {"vendorId", info.vendorId},       {"productId", info.productId},
        {"release", info.release}, {"productName", info.productName}, {"usagePage", info.usagePage},
        {"usage", info.usage}};
  } else {
    line["device"] = nullptr;
  }
  line["inputLength"] = header.inputLength;
  line["outputLength"] = header.outputLength;
  return Dump(line);
}

std::string FormatReportLine(const RecordedReport& report) {
  std::string hex;
  hex.reserve(report.bytes.size() * 2);
  // Each byte becomes two lowercase digits, high nibble first, so 0xA5 gives "a5".
  for (size_t i = 0; i < report.bytes.size(); ++i) {
    if (report.IsRedacted(i)) {
      hex += kRedactedByte;
    } else {
      hex += kHexDigits[report.bytes[i] >> 4];
      hex += kHexDigits[report.bytes[i] & 0x0F];
    }
  }
  // Written by hand rather than through Json: the members are fixed and the order is kept.
  return "{\"t\":" + std::to_string(report.timeMs) + ",\"dir\":\"" +
         (report.direction == ReportDirection::kToKey ? "out" : "in") + "\",\"hex\":\"" + hex +
         "\"}";
}

bool ParseRecording(std::string_view text, Recording* recording, std::string* error) {
  *recording = Recording{};
  if (text.size() > kMaxRecordingBytes) {
    *error = "the recording is larger than " + std::to_string(kMaxRecordingBytes) + " bytes";
    return false;
  }
  // Counted before anything is parsed, so that an oversized file costs one pass over its bytes.
  const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) +
                       (!text.empty() && text.back() != '\n' ? 1 : 0);
  // A final line without a newline still counts, so "a\nb" gives 2. The +1 leaves room for the
  // header, and blank lines count here even though the loop skips them.
  if (lines > kMaxRecordingLines + 1) {
    *error = "the recording has more than " + std::to_string(kMaxRecordingLines + 1) + " lines";
    return false;
  }
  size_t lineNumber = 0;
  bool haveHeader = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    // Dropping the carriage return lets CRLF files parse the same way. Skipped blank lines still
    // advance lineNumber, so an error names the line as an editor shows it.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.size() > kMaxRecordingLineLength) {
      *error = LineError(lineNumber,
                         "longer than " + std::to_string(kMaxRecordingLineLength) + " bytes");
      return false;
    }
    // Checked before the JSON is parsed, so a report beyond the limit costs no parsing.
    if (recording->reports.size() >= kMaxRecordingLines) {
      *error =
          LineError(lineNumber, "more than " + std::to_string(kMaxRecordingLines) + " reports");
      return false;
    }
    const Json value = Json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
      *error = LineError(lineNumber, "not valid JSON");
      return false;
    }
    std::string what;
    // The first nonblank line must be the header, and every later line is a report.
    if (!haveHeader) {
      if (!ParseHeader(value, &recording->header, &what)) {
        *error = LineError(lineNumber, what);
        return false;
      }
      haveHeader = true;
      continue;
    }
    RecordedReport report;
    if (!ParseReport(value, &report, &what)) {
      *error = LineError(lineNumber, what);
      return false;
    }
    recording->reports.push_back(std::move(report));
  }
  // Text made only of blank lines ends here. A header with no reports is accepted.
  if (!haveHeader) {
    *error = "the recording is empty";
    return false;
  }
  return true;
}

bool LoadRecording(const std::string& path, Recording* recording, std::string* error) {
  base::UniqueFd fd(base::OpenFileForReading(path, false, error));
  if (fd.get() < 0) return false;
  std::string text;
  // The size is checked before each append, so an oversized file is refused after at most
  // kMaxRecordingBytes plus one 64 KiB piece has been read.
  char buffer[65536];
  for (;;) {
    const long n = base::ReadSome(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      *error = "cannot read " + path + ": " + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    if (text.size() + static_cast<size_t>(n) > kMaxRecordingBytes) {
      *error = "the recording is larger than " + std::to_string(kMaxRecordingBytes) + " bytes";
      return false;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  fd.Close();
  // The path goes in front of the line-numbered reason, giving "PATH: line N: ...".
  if (!ParseRecording(text, recording, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

}  // namespace tolvane::transport
