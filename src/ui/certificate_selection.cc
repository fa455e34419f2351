#include "ui/certificate_selection.h"

namespace tolvane::ui {

const model::AttestationCertificate* CertificateAtRow(
    const model::ReportList& list, const std::vector<model::AttestationCertificate>& certificates,
    int row) {
  if (certificates.empty()) return nullptr;
  const model::AttestationCertificate* found = &certificates.front();
  // The last block that begins at or above the row holds it.
  const std::vector<model::RowTag> tags = list.Tags();
  for (int at = 0; at <= row && at < static_cast<int>(tags.size()); ++at) {
    const int certificate = tags[at].certificate;
    if (certificate >= 0 && static_cast<size_t>(certificate) < certificates.size()) {
      found = &certificates[certificate];
    }
  }
  return found;
}

}  // namespace tolvane::ui
