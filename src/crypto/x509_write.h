#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "crypto/drbg.h"
#include "crypto/p256.h"

namespace tolvane::crypto {

// One extension beyond basic constraints and key usage.
struct CertificateExtension {
  std::vector<uint8_t> oid;    // DER content of the OBJECT IDENTIFIER
  std::vector<uint8_t> value;  // content of extnValue
  bool critical = false;
};

// An X.509 v3 certificate for a P-256 key, signed ECDSA with SHA-256.
struct CertificateRequest {
  std::string subject;          // a distinguished name such as "C=US,O=Example,CN=Example Key"
  std::string issuer;           // likewise
  std::vector<uint8_t> serial;  // the serial number, big-endian
  std::string notBefore;        // YYYYMMDDhhmmss, UTC
  std::string notAfter;
  // Basic constraints always go in, cA as given; a CA also gets keyCertSign and cRLSign usage.
  bool ca = false;
  std::vector<CertificateExtension> extensions;  // added in this order
};

// The DER certificate of `request` for the key `subjectPublicKey` (04 || X || Y), signed with
// `issuerKey`. 0, or the mbedTLS error code; `der` is left alone on failure.
int WriteCertificate(const CertificateRequest& request, std::span<const uint8_t> subjectPublicKey,
                     const EcKeyPair& issuerKey, Drbg& rng, std::vector<uint8_t>* der);

}  // namespace tolvane::crypto
