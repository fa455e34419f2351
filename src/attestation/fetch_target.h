#pragma once

#include <string>
#include <vector>

#include "model/attestation_certificate.h"
#include "model/ports.h"
#include "model/report_list.h"

namespace tolvane::attestation {

// What a fetch writes into (its list, the list's certificate file member and kept
// certificates) and what it reads and shows through (the surveyed key's AAGUID, the prompts).
struct FetchTarget {
  model::ReportList& list;
  std::string& certFilePath;
  std::vector<model::AttestationCertificate>& certificates;
  const std::string& hardwareAaguid;
  model::Prompts& prompts;
};

// What a fetch did.
struct FetchResult {
  int certificatesRendered = 0;
};

}  // namespace tolvane::attestation
