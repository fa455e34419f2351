#include "ui/window_logic.h"

#include "attestation/fido2_fetch.h"
#include "attestation/u2f_fetch.h"
#include "survey/device_survey.h"
#include "ui/metadata_link.h"

namespace tolvane::ui {

WindowLogic::WindowLogic(transport::HidDeviceList& session, model::Prompts& prompts,
                         model::Shell& shell, model::Clock& clock)
    : session_(session), state_(prompts, shell, clock) {}

void WindowLogic::SetTouchObserver(std::function<void()> observer) {
  if (!observer) {
    session_.SetKeepaliveObserver(nullptr);
    return;
  }
  session_.SetKeepaliveObserver([observer = std::move(observer)](uint8_t status) {
    if (status == transport::kKeepaliveUserPresenceNeeded) observer();
  });
}

void WindowLogic::RequestCancel() {
  session_.RequestCancel();
}

void WindowLogic::GetDeviceState(const std::string& vendorIdText,
                                 const std::string& productIdText) {
  survey::GetDeviceState(session_, state_, vendorIdText, productIdText);
}

void WindowLogic::FetchFido2Certificates(int row) {
  attestation::FetchFido2Certificates(session_, state_, row);
}

void WindowLogic::FetchU2fCertificates(int row) {
  attestation::FetchU2fCertificates(session_, state_, row);
}

void WindowLogic::OpenMetadataExplorer(int row) {
  const std::string address = MetadataExplorerAddress(state_.hardwareList.GetCellText(row, 1));
  if (!address.empty()) state_.shell.Open(address);
}

}  // namespace tolvane::ui
