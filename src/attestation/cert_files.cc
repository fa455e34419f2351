/*
 * Joins the fixed warning start and the system's reason with a colon.
 */
#include "attestation/cert_files.h"

namespace tolvane::attestation {

std::string CertFileNotWrittenText(const std::string& why) {
  return std::string(kCertFileNotWrittenText) + ": " + why;
}

}  // namespace tolvane::attestation
