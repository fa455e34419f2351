// The FIDO2 attestation fetch from the double-click on "Tips" to the rendered certificates: the
// makeCredential response (authData, attStmt, the x5c loop), the certificates' reading, their rows
// and the signature check, over any answers.
//
// Input: one flags byte, then the key's answers.
//   bit 0: the rest is an answer script (answer_script.h) for every exchange of the fetch: the
//          SELECT of the FIDO applet, then (with bit 2) getKeyAgreement and getPINToken, then
//          makeCredential; clear: the rest is the makeCredential response's CBOR, answered with
//          status 0 after a SELECT answered 9000.
//   bit 1: the survey found the demo key's AAGUID (else none), for the AAGUID comparison.
//   bit 2: the key has a PIN (ClientPinSet), so the fetch asks for a PIN token first.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "attestation/cert_export.h"
#include "attestation/cert_files.h"
#include "attestation/fido2_fetch.h"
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
    answers.push_back({0x90, 0x00});
    std::vector<uint8_t> answer{0x00};
    answer.insert(answer.end(), rest.begin(), rest.end());
    answers.push_back(std::move(answer));
  }
  // A fresh list per input, so that no channel or selection of an earlier input carries over.
  tolvane::transport::HidDeviceList session;
  fuzz::InstallPort(session, std::make_shared<fuzz::ScriptedKeyPort>(std::move(answers)));

  fuzz::NullWindowLogic window(session);
  if ((flags & 0x02) != 0) window.state.HardwareAaguid = fuzz::kDemoAaguidText;
  window.state.ClientPinSet = (flags & 0x01) != 0 && (flags & 0x04) != 0;
  window.state.report.fido2.offered = true;
  tolvane::report::RenderList(window.state, tolvane::model::kFido2ListId);
  window.logic.FetchFido2();

  fuzz::CheckListText(window.state.fido2List);
  tolvane::attestation::DeleteTempCertFile(window.state.Fido2CertFilePath);
  // The user's next step: a double-click on the first "Base64 encode" row exports its
  // certificate.
  const std::vector<tolvane::model::RowTag> tags = window.state.fido2List.Tags();
  for (size_t row = 0; row < tags.size(); ++row) {
    if (tags[row].role != tolvane::model::RowRole::kCertificateBase64) continue;
    window.logic.FetchFido2Certificates(static_cast<int>(row));
    tolvane::attestation::DeleteTempCertFile(window.state.Fido2CertFilePath);
    break;
  }
  return 0;
}
