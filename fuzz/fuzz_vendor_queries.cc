// The eight vendor queries over any answers, through the real gateway and CTAPHID exchange.
//
// Input: one byte whose bit i runs query i (in the survey's order), then the answer script
// (answer_script.h): the data and status word of each APDU answer in turn.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "fuzz_checks.h"
#include "scripted_key_port.h"
#include "survey/vendor_queries.h"
#include "transport/hid_device_list.h"

using tolvane::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace survey = tolvane::survey;
  if (size < 1) return 0;
  static constexpr int (*kQueries[8])(tolvane::transport::HidDeviceList&, survey::VendorText*) = {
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
    Check(kQueries[i](session, nullptr) == survey::kQueryNothing, "a query without a buffer");
    if ((mask >> i & 1) == 0) continue;
    survey::VendorText text{};
    const int result = kQueries[i](session, &text);
    Check(result == survey::kQueryTextWritten || result == survey::kQueryNothing ||
              result == survey::kQueryTooShort,
          "a vendor query returned an unknown result");
    const size_t length = strnlen(text.data(), text.size());
    Check(length < text.size(), "vendor text is not terminated");
    for (size_t k = 0; k < length; ++k) {
      const char c = text[k];
      Check((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'), "vendor text is not hex");
    }
    if (result != survey::kQueryTextWritten) Check(length == 0, "text written on a failure");
  }
  return 0;
}
