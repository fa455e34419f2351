/*
 * Checks the line-based recording format: a header line and report lines written with
 * FormatHeaderLine and FormatReportLine are read back with ParseRecording, and malformed or
 * oversized input is refused with a message naming the fault. Hidden report bytes travel as "xx"
 * in the hex and come back as the redacted mask.
 */
#include "transport/recording_format.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane::transport {
namespace {

// The same device as the header the first test builds, written in decimal: 6421 is 0x1915, 21023
// is 0x521F, 1319 is 0x0527 and 61904 is 0xF1D0.
const char kHeader[] =
    R"({"recording":"tolvane-recording","format":1,"version":"1.0","date":"2026-01-01T00:00:00Z",)"
    R"("device":{"path":"sim:0","vendorId":6421,"productId":21023,"release":1319,)"
    R"("productName":"Key","usagePage":61904,"usage":1},"inputLength":65,"outputLength":65})";

TEST(RecordingFormatTest, WrittenLinesReadBackWithTheirHiddenBytes) {
  RecordingHeader header;
  header.toolVersion = "1.0";
  header.date = "2026-01-01T00:00:00Z";
  header.device = HidInterfaceInfo{"sim:0", 0x1915, 0x521F, 0x0527, "Key \xFF", "", 0xF1D0, 1};
  header.inputLength = 65;
  header.outputLength = 65;
  RecordedReport report;
  report.timeMs = 42;
  report.direction = ReportDirection::kFromKey;
  report.bytes = {0x00, 0xAB, 0x00, 0x7F};
  // The third byte is marked hidden, so its hex is written as xx in place of 00, as the find below
  // checks.
  report.redacted = {false, false, true, false};

  const std::string text = FormatHeaderLine(header) + "\n" + FormatReportLine(report) + "\n";
  EXPECT_NE(text.find(R"("hex":"00abxx7f")"), std::string::npos) << text;
  Recording parsed;
  std::string error;
  ASSERT_TRUE(ParseRecording(text, &parsed, &error)) << error;
  ASSERT_TRUE(parsed.header.device);
  EXPECT_EQ(parsed.header.device->productName, "Key \xEF\xBF\xBD");  // U+FFFD for the bad byte
  EXPECT_EQ(parsed.header.device->usagePage, 0xF1D0);
  ASSERT_EQ(parsed.reports.size(), 1u);
  EXPECT_EQ(parsed.reports[0].timeMs, 42u);
  EXPECT_EQ(parsed.reports[0].direction, ReportDirection::kFromKey);
  EXPECT_EQ(parsed.reports[0].bytes, report.bytes);
  EXPECT_EQ(parsed.reports[0].redacted, report.redacted);
}

TEST(RecordingFormatTest, RefusesMalformedFilesWithAReason) {
  const std::string header = std::string(kHeader) + "\n";
  // Hex digits for one byte more than kMaxRecordedReportLength; the expected reason, 4097 bytes,
  // puts that bound at 4096.
  const std::string longHex(2 * (kMaxRecordedReportLength + 1), '0');
  const struct {
    const char* name;
    std::string text;
    const char* reason;
  } cases[] = {
      {"empty", "", "empty"},
      {"not JSON", "{\"recording\":", "line 1: not valid JSON"},
      {"no header", R"({"t":1,"dir":"out","hex":"00"})", "line 1: not a recording header"},
      {"future format",
       R"({"recording":"tolvane-recording","format":2,"version":"1","date":"",)"
       R"("device":null,"inputLength":65,"outputLength":65})",
       "format this version does not read"},
      {"device id too large",
       R"({"recording":"tolvane-recording","format":1,"version":"1","date":"",)"
       R"("device":{"path":"p","vendorId":65536,"productId":1,"release":1,"productName":"",)"
       R"("usagePage":1,"usage":1},"inputLength":65,"outputLength":65})",
       "device record"},
      {"odd hex", header + R"({"t":1,"dir":"out","hex":"001"})", "line 2: hex of odd length"},
      {"not hex", header + R"({"t":1,"dir":"out","hex":"00zz"})", "line 2: not hexadecimal"},
      {"half a marker", header + R"({"t":1,"dir":"out","hex":"00x0"})", "not hexadecimal"},
      {"empty report", header + R"({"t":1,"dir":"out","hex":""})", "a report of 0 bytes"},
      {"report too long", header + R"({"t":1,"dir":"out","hex":")" + longHex + "\"}",
       "a report of 4097 bytes"},
      {"line too long", header + R"({"t":1,"dir":"out","hex":")" + longHex + longHex + "\"}",
       "line 2: longer than"},
      {"unknown direction", header + R"({"t":1,"dir":"sideways","hex":"00"})",
       "neither \"out\" nor \"in\""},
      {"negative time", header + R"({"t":-1,"dir":"out","hex":"00"})", "wants \"t\""},
      {"hex not a string", header + R"({"t":1,"dir":"out","hex":0})", "wants \"t\""},
  };
  // Each case matches only a part of its reason: "negative time" and "hex not a string" both
  // expect the message naming the "t" field, and "half a marker" fails because an x is taken only
  // as a pair.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recording recording;
    std::string error;
    EXPECT_FALSE(ParseRecording(c.text, &recording, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(RecordingFormatTest, BoundsTheNumberOfReports) {
  std::string text = std::string(kHeader) + "\n";
  const std::string line = R"({"t":1,"dir":"out","hex":"00"})"
                           "\n";
  // With the header these fill the bound exactly, so only the unterminated line after them goes
  // past it.
  for (size_t i = 0; i < kMaxRecordingLines; ++i) text += line;
  // One line more than the bound, even without its line feed, is refused before any is read.
  text += R"({"t":1,"dir":"out","hex":"00"})";
  Recording recording;
  std::string error;
  EXPECT_FALSE(ParseRecording(text, &recording, &error));
  // The count in the message includes the header line as well as the report lines.
  EXPECT_EQ(error, "the recording has more than 100001 lines");
}

}  // namespace
}  // namespace tolvane::transport
