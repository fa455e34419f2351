#include "attestation/cert_export.h"

#include <vector>

#include "attestation/base64.h"
#include "attestation/cert_files.h"

namespace tolvane::attestation {

void ExportCertificateRow(model::ReportList& list, int row, std::string& pathMember,
                          model::Shell& shell) {
  const std::string text = list.GetCellText(row, 1);
  const std::vector<uint8_t> der = Base64Decode(text);
  const std::string previous = pathMember;
  WriteTempCertFile(der, pathMember);
  // Every write makes a new name: an unchanged member means no file was made, and handing the
  // shell the earlier file would show a different certificate.
  if (pathMember.empty() || pathMember == previous) return;
  shell.Open(pathMember);
}

}  // namespace tolvane::attestation
