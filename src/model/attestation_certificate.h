#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "crypto/x509_parse.h"

namespace tolvane::model {

// One attestation certificate a fetch rendered, kept beside its list so that export, JSON and
// cross-checks read the value rather than the row texts.
struct AttestationCertificate {
  std::vector<uint8_t> der;          // the certificate as the key sent it
  crypto::CertificateFields fields;  // what the rows show of it
  // Whether the registration's signature verified with this certificate's key; empty when the
  // certificate is not the one that signed (no "Verify Result" row).
  std::optional<bool> signatureValid;
  int base64Row = -1;    // the list row of its "Base64 encode" cell
  std::string filePath;  // the temporary file written when it was rendered; empty if none
};

}  // namespace tolvane::model
