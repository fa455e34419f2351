#include "attestation/cert_export.h"

#include <vector>

#include "attestation/base64.h"
#include "attestation/cert_files.h"

namespace tolvane::attestation {

ExportOutcome ExportCertificate(std::span<const uint8_t> der, std::string& pathMember,
                                model::Shell& shell, model::Prompts& prompts) {
  // Without a new file, handing the shell the earlier one would show a different certificate.
  std::string why;
  if (!WriteTempCertFile(der, pathMember, &why)) {
    prompts.ShowWarning(CertFileNotWrittenText(why));
    return ExportOutcome::kNotWritten;
  }
  return shell.Open(pathMember) ? ExportOutcome::kOpened : ExportOutcome::kNotOpened;
}

ExportOutcome ExportCertificateRow(model::ReportList& list, int row, std::string& pathMember,
                                   model::Shell& shell, model::Prompts& prompts) {
  return ExportCertificate(Base64Decode(list.GetCellText(row, 1)), pathMember, shell, prompts);
}

}  // namespace tolvane::attestation
