#include "attestation/cert_export.h"

#include <vector>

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

}  // namespace tolvane::attestation
