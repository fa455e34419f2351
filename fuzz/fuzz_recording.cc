// Recorded sessions: a fuzzed recording file through the parser, and when it is accepted, back
// out through the writer and in again, then played as a key to a survey's first requests.
//
// Input: the bytes of a recording file (JSON Lines, see transport/recording_format.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_checks.h"
#include "protocol/ctap2.h"
#include "protocol/ctaphid.h"
#include "transport/gateway.h"
#include "transport/hid_device_list.h"
#include "transport/recording_format.h"
#include "transport/replay_port.h"

namespace {

namespace transport = tolvane::transport;
using tolvane::fuzz::Check;

void CheckAccepted(const transport::Recording& recording) {
  if (recording.header.device) {
    Check(tolvane::fuzz::IsValidUtf8(recording.header.device->productName),
          "product name is not valid UTF-8");
    Check(tolvane::fuzz::IsValidUtf8(recording.header.device->path) &&
              !tolvane::fuzz::HasControlCharacter(recording.header.device->path),
          "device path is not sanitised");
  }
  Check(recording.reports.size() <= transport::kMaxRecordingLines, "too many reports");
  for (const transport::RecordedReport& report : recording.reports) {
    Check(!report.bytes.empty() && report.bytes.size() <= transport::kMaxRecordedReportLength,
          "report length out of bounds");
    Check(report.redacted.empty() || report.redacted.size() == report.bytes.size(),
          "redaction flags do not match the report");
    for (size_t i = 0; i < report.bytes.size(); ++i) {
      Check(!report.IsRedacted(i) || report.bytes[i] == 0, "a hidden byte kept a value");
    }
  }
}

// What the writer makes of an accepted recording reads back as the same reports.
void CheckRoundTrip(const transport::Recording& recording) {
  std::string text = transport::FormatHeaderLine(recording.header) + "\n";
  for (const transport::RecordedReport& report : recording.reports) {
    text += transport::FormatReportLine(report) + "\n";
  }
  transport::Recording again;
  std::string error;
  Check(transport::ParseRecording(text, &again, &error), "a written recording is refused");
  Check(again.reports.size() == recording.reports.size(), "report count changed");
  for (size_t i = 0; i < again.reports.size(); ++i) {
    Check(again.reports[i].bytes == recording.reports[i].bytes, "report bytes changed");
    Check(again.reports[i].direction == recording.reports[i].direction, "direction changed");
  }
}

void Replay(const transport::Recording& recording) {
  std::string error;
  std::shared_ptr<transport::HidPort> port = transport::ReplayPort::Create(recording, &error);
  if (!port) return;
  transport::HidDeviceList session(port);
  // The replay answers every request at once, with an error frame when it has no answer, so a
  // short bound on silence only matters for answers the recording cut short.
  session.SetLimits({50, 200});
  session.SetTransportReady(true);
  transport::EnumerateDevices(session);
  if (transport::SelectDevice(session, 0, 0) != transport::Selection::kSelected) return;
  const std::vector<std::vector<uint8_t>> requests = {
      {tolvane::protocol::kCtap2GetInfo},
      {tolvane::protocol::kCtap2ClientPin, 0xA2, 0x01, 0x01, 0x02, 0x01},
  };
  for (const auto& request : requests) {
    const auto payload = transport::SendSecretCborCommand(session.session(), request);
    if (payload)
      Check(payload->size() < tolvane::protocol::kCtapHidMaxMessage, "payload beyond a message");
  }
  transport::CloseAllDevices(session);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  transport::Recording recording;
  std::string error;
  if (!transport::ParseRecording(text, &recording, &error)) {
    Check(!error.empty(), "refused without a reason");
    return 0;
  }
  CheckAccepted(recording);
  CheckRoundTrip(recording);
  Replay(recording);
  return 0;
}
