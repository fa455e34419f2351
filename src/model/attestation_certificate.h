#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "crypto/x509_parse.h"

namespace tolvane::model {

// One attestation certificate a fetch presented and that parsed: the rows, export, JSON and
// cross-checks all read this value.
struct AttestationCertificate {
  std::vector<uint8_t> der;          // the certificate as the key sent it
  crypto::CertificateFields fields;  // what the rows show of it
  // Whether the registration's signature verified with this certificate's key; empty when the
  // certificate is not the one that signed (no "Verify Result" row).
  std::optional<bool> signatureValid;
  // Whether the certificate's AAGUID extension names the surveyed key's AAGUID; empty when the
  // certificate has no such extension.
  std::optional<bool> aaguidMatchesKey;
  size_t presentedIndex = 0;  // its place among the certificates the key presented
  std::string filePath;       // the temporary file written when it was read; empty if none
};

}  // namespace tolvane::model
