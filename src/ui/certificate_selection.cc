#include "ui/certificate_selection.h"

namespace tolvane::ui {
namespace {

bool IsSeparator(const std::string& item) {
  return !item.empty() && item.find_first_not_of(' ') == std::string::npos;
}

// The separator row above the block holding `base64Row`, or the row itself without one.
int BlockStart(const model::ReportList& list, int base64Row) {
  for (int row = base64Row; row >= 0; --row) {
    if (IsSeparator(list.GetCellText(row, 0))) return row;
  }
  return base64Row;
}

}  // namespace

const model::AttestationCertificate* CertificateAtRow(
    const model::ReportList& list, const std::vector<model::AttestationCertificate>& certificates,
    int row) {
  if (certificates.empty()) return nullptr;
  const model::AttestationCertificate* found = &certificates.front();
  for (const auto& certificate : certificates) {
    if (certificate.base64Row >= 0 && BlockStart(list, certificate.base64Row) <= row) {
      found = &certificate;
    }
  }
  return found;
}

}  // namespace tolvane::ui
