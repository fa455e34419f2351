/*
 * Drives RecordingPort over a port that accepts every write and never answers, then parses what it
 * wrote into a string sink to see which bytes of each report were hidden. Finish ends the
 * recording and says whether the sink took every line; the device writes themselves succeed either
 * way.
 */
#include "transport/recording_port.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/fake_ports.h"
#include "transport/ctaphid_packet.h"
#include "transport/recording_format.h"
#include "transport/recording_sink.h"
#include "transport/replay_port.h"

namespace tolvane::transport {
namespace {

// A port that takes every write and never answers.
class SinkPort : public HidPort {
 public:
  std::vector<HidInterfaceInfo> Enumerate() override { return {{"p", 1, 2, 3, "", "", 0xF1D0, 1}}; }
  HidHandle Open(const std::string&, OpenMode) override { return 1; }
  void Close(HidHandle) override {}
  bool GetReportLengths(HidHandle, size_t* in, size_t* out) override {
    *in = *out = kReportSize;
    return true;
  }
  void Flush(HidHandle) override {}
  int Write(HidHandle, std::span<const uint8_t> report) override {
    return static_cast<int>(report.size());
  }
  int Read(HidHandle, std::span<uint8_t>, int) override { return 0; }
};

// Builds a full-size init packet on channel 01 02 03 04 with the given command, announced total
// length and first payload bytes.
std::array<uint8_t, kReportSize> InitReport(uint8_t command, uint16_t total,
                                            std::span<const uint8_t> payload) {
  std::array<uint8_t, kReportSize> report{};
  BuildInitPacket(report, {1, 2, 3, 4}, command, total, payload);
  return report;
}

TEST(RecordingPortTest, AMessageNeverCompletedIsWrittenWithItsPayloadHidden) {
  std::string text;
  RecordingPort port(std::make_shared<SinkPort>(), std::make_unique<testing::StringSink>(&text),
                     "1.0", "d");
  // After Open the recording's header carries the device opened, here the interface SinkPort
  // enumerates as path p.
  port.Open("p", OpenMode::kWrite);
  // A clientPIN request announced as 100 bytes whose continuation never comes: it cannot be
  // judged, so none of its payload is kept.
  const std::vector<uint8_t> start(57, 0x5A);
  port.Write(1, InitReport(0x90, 100, start));
  ASSERT_TRUE(port.Finish());
  Recording recording;
  std::string error;
  ASSERT_TRUE(ParseRecording(text, &recording, &error)) << error;
  ASSERT_EQ(recording.reports.size(), 1u);
  const RecordedReport& report = recording.reports[0];
  // Channel, command and length before kInitPayloadOffset stay readable so the packet can still be
  // followed; from there to the end of the report everything is hidden.
  for (size_t i = 0; i < kInitPayloadOffset; ++i) EXPECT_FALSE(report.IsRedacted(i)) << i;
  for (size_t i = kInitPayloadOffset; i < kReportSize; ++i) EXPECT_TRUE(report.IsRedacted(i)) << i;
  // The hex is written in lowercase, so any 0x5A byte left in the file would show as 5a.
  EXPECT_EQ(text.find("5a"), std::string::npos);
  ASSERT_TRUE(recording.header.device);
  EXPECT_EQ(recording.header.device->path, "p");
}

TEST(RecordingPortTest, AFailedWriteFailsTheRecording) {
  std::string text;
  RecordingPort port(std::make_shared<SinkPort>(),
                     std::make_unique<testing::StringSink>(&text, /*failAfter=*/1), "1.0", "d");
  port.Open("p", OpenMode::kWrite);
  const uint8_t getInfo = 0x04;
  // The port still tells its caller the whole report was written; the sink's failure comes out
  // only through Finish.
  EXPECT_EQ(port.Write(1, InitReport(0x90, 1, std::span(&getInfo, 1))),
            static_cast<int>(kReportSize));
  EXPECT_FALSE(port.Finish());
}

}  // namespace
}  // namespace tolvane::transport
