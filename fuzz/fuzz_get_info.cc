// The authenticatorGetInfo answer over any response payload (the bytes after the status byte):
// parsed, its flags kept, its rows rendered.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_checks.h"
#include "null_ports.h"
#include "report/report_rows.h"
#include "survey/authenticator_info_report.h"

using tolvane::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tolvane::fuzz::NullWindow window;
  const tolvane::ctap::AuthenticatorInfo info =
      tolvane::ctap::ParseAuthenticatorInfo(std::span<const uint8_t>(data, size));
  tolvane::survey::ApplyAuthenticatorInfo(info, window.state.HardwareAaguid,
                                          window.state.ClientPinSet);
  tolvane::report::AuthenticatorInfoRows(info).Into(window.state.hardwareList);

  tolvane::fuzz::CheckListText(window.state.hardwareList);
  // HardwareAaguid is compared with certificate texts: upper-case hex digits only, whole bytes.
  const std::string& aaguid = window.state.HardwareAaguid;
  Check(aaguid.size() % 2 == 0 && aaguid.size() <= 1024, "HardwareAaguid length");
  for (const char c : aaguid) {
    Check((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'), "HardwareAaguid is not hex");
  }
  Check(window.state.hardwareList.RowCount() >= 1, "the versions row is missing");
  return 0;
}
