/*
 * Gives the window one object whose calls all act on the same state_, built from the prompts,
 * shell and clock passed in; surveys and fetches are handed to their modules along with that
 * state.
 */
#include "ui/inspector.h"

#include "attestation/fido2_fetch.h"
#include "attestation/u2f_fetch.h"
#include "survey/device_survey.h"
#include "ui/metadata_link.h"

namespace tolvane::ui {

Inspector::Inspector(Prompts& prompts, Shell& shell, Clock& clock)
    : state_(prompts, shell, clock) {}

void Inspector::GetDeviceState(const std::string& vendorIdText, const std::string& productIdText) {
  survey::GetDeviceState(state_, vendorIdText, productIdText);
}

void Inspector::FetchFido2Certificates(int row) {
  attestation::FetchFido2Certificates(state_, row);
}

void Inspector::FetchU2fCertificates(int row) {
  attestation::FetchU2fCertificates(state_, row);
}

void Inspector::OpenMetadataExplorer(int row) {
  // Column 1 of the hardware list's row is turned into a metadata address; an empty result opens
  // nothing.
  const std::string address = MetadataExplorerAddress(state_.hardwareList.GetCellText(row, 1));
  if (!address.empty()) state_.shell.Open(address);
}

}  // namespace tolvane::ui
