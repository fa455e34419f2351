#pragma once

#include <vector>

#include "model/attestation_certificate.h"
#include "model/report_list.h"

namespace tolvane::ui {

// The certificate of a certification list that `row` belongs to, from the rows' roles. A
// certificate's rows begin at the blank separator row above its block and run to the next
// certificate's separator. A row
// above every block (the tips) or -1 gives the first certificate; null when there is none.
const model::AttestationCertificate* CertificateAtRow(
    const model::ReportList& list, const std::vector<model::AttestationCertificate>& certificates,
    int row);

}  // namespace tolvane::ui
