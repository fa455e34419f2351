// The U2F attestation fetch from the double-click on "Tips" to the rendered registration, over
// any answers to its REGISTER and GET RESPONSE APDUs.
//
// Input: one flags byte, then the key's answers.
//   bit 0: the rest is an answer script (answer_script.h): the exchange loop sees every answer
//          (6985 until a touch, 61XX chains, 6700 for the short form) as the fuzzer writes it;
//          clear: the rest is registration data that the first REGISTER gets with 9000.
//   bit 1: the survey found the demo key's AAGUID (else none), for the AAGUID comparison.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "attestation/cert_export.h"
#include "attestation/cert_files.h"
#include "attestation/u2f_fetch.h"
#include "fuzz_checks.h"
#include "null_window_logic.h"
#include "report/report_rows.h"
#include "scripted_key_port.h"
#include "transport/hid_device_list.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tolvane::fuzz::UsePrivateTempDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fuzz = tolvane::fuzz;
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  const std::span<const uint8_t> rest(data + 1, size - 1);
  fuzz::AnswerScript answers;
  if ((flags & 0x01) != 0) {
    answers = fuzz::ParseAnswerScript(rest);
  } else {
    std::vector<uint8_t> answer(rest.begin(), rest.end());
    answer.push_back(0x90);
    answer.push_back(0x00);
    answers.push_back(std::move(answer));
  }
  // A fresh list per input, so that no channel or selection of an earlier input carries over.
  tolvane::transport::HidDeviceList session;
  fuzz::InstallPort(session, std::make_shared<fuzz::ScriptedKeyPort>(std::move(answers)));

  fuzz::NullWindowLogic window(session);
  if ((flags & 0x02) != 0) window.state.HardwareAaguid = fuzz::kDemoAaguidText;
  window.state.report.u2f.offered = true;
  tolvane::report::RenderList(window.state, tolvane::model::kU2fListId);
  window.logic.FetchU2f();

  fuzz::CheckListText(window.state.u2fList);
  tolvane::attestation::DeleteTempCertFile(window.state.U2fCertFilePath);
  // The user's next step: a double-click on the first "Base64 encode" row exports the
  // certificate from the row's text.
  const std::vector<tolvane::model::ReportList::Row> rows = window.state.u2fList.Snapshot();
  for (size_t row = 0; row < rows.size(); ++row) {
    if (rows[row][0] != tolvane::attestation::kBase64RowItem) continue;
    window.logic.FetchU2fCertificates(static_cast<int>(row));
    tolvane::attestation::DeleteTempCertFile(window.state.U2fCertFilePath);
    break;
  }
  return 0;
}
