// The eight vendor queries over any answers, through the real gateway and CTAPHID exchange.
//
// Input: one byte whose bit i runs query i (in the survey's order), then the answer script
// (answer_script.h): the data and status word of each APDU answer in turn.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "fuzz_checks.h"
#include "scripted_key_port.h"
#include "survey/vendor_queries.h"
#include "transport/hid_device_list.h"

using tolvane::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace survey = tolvane::survey;
  if (size < 1) return 0;
  static constexpr survey::VendorQuery kQueries[8] = {
      survey::QueryIdentifyData, survey::QueryFingerprintVersion, survey::QueryWinHelloVersion,
      survey::QueryOtpVersion,   survey::QueryPivVersion,         survey::QueryGidsVersion,
      survey::QueryNdefPresence, survey::QueryU2fVersion};

  const uint8_t mask = data[0];
  // A fresh list per input (an empty one costs nothing next to the exchanges), so the channel
  // and selection of one input never reach the next.
  tolvane::transport::HidDeviceList session;
  tolvane::fuzz::InstallPort(
      session, std::make_shared<tolvane::fuzz::ScriptedKeyPort>(
                   tolvane::fuzz::ParseAnswerScript(std::span<const uint8_t>(data + 1, size - 1))));

  for (int i = 0; i < 8; ++i) {
    if ((mask >> i & 1) == 0) continue;
    const tolvane::base::Result<std::string> text = kQueries[i](session.session());
    if (!text) continue;
    // The longest text is the identify answer's: 30 bytes and the status word, in hex.
    Check(text->size() <= 64, "vendor text longer than any answer gives");
    for (const char c : *text) {
      Check((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'), "vendor text is not hex");
    }
  }
  return 0;
}
