#include "ui/window_logic.h"

#include "attestation/fido2_fetch.h"
#include "attestation/u2f_fetch.h"
#include "survey/device_survey.h"
#include "ui/metadata_link.h"

namespace tolvane::ui {

WindowLogic::WindowLogic(Prompts& prompts, Shell& shell, Clock& clock)
    : state_(prompts, shell, clock) {}

void WindowLogic::GetDeviceState(const std::string& vendorIdText,
                                 const std::string& productIdText) {
  survey::GetDeviceState(state_, vendorIdText, productIdText);
}

void WindowLogic::FetchFido2Certificates(int row) {
  attestation::FetchFido2Certificates(state_, row);
}

void WindowLogic::FetchU2fCertificates(int row) {
  attestation::FetchU2fCertificates(state_, row);
}

void WindowLogic::OpenMetadataExplorer(int row) {
  const std::string address = MetadataExplorerAddress(state_.hardwareList.GetCellText(row, 1));
  if (!address.empty()) state_.shell.Open(address);
}

}  // namespace tolvane::ui
