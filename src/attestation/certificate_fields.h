#pragma once

// The certificate fields are read in crypto/; the report knows them by these names.

#include "crypto/x509_parse.h"

namespace tolvane::attestation {

using crypto::CertificateFields;
using crypto::CertificateTime;
using crypto::kAaguidOid;
using crypto::kTransportsOid;
using crypto::ParseCertificate;

}  // namespace tolvane::attestation
