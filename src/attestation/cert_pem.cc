/*
 * Wraps a DER certificate as PEM: its Base64 text in 64-character lines between BEGIN and END
 * lines.
 */
#include "attestation/cert_pem.h"

#include "attestation/base64.h"

namespace tolvane::attestation {

std::string PemCertificate(std::span<const uint8_t> der) {
  const std::string base64 = Base64Encode(der);
  std::string pem = "-----BEGIN CERTIFICATE-----\n";
  // An empty certificate gives just the two marker lines.
  for (size_t at = 0; at < base64.size(); at += 64) {
    pem += base64.substr(at, 64);
    pem += '\n';
  }
  pem += "-----END CERTIFICATE-----\n";
  return pem;
}

}  // namespace tolvane::attestation
