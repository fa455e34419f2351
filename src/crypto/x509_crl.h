#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "crypto/drbg.h"
#include "crypto/p256.h"
#include "crypto/x509_parse.h"

namespace tolvane::crypto {

// The DER of every CRL in `bytes`, read as one DER CRL or as PEM holding one or more. Empty when
// nothing in it parses.
std::vector<std::vector<uint8_t>> ReadCrls(std::span<const uint8_t> bytes);

// One thing a CRL says about a certificate of a chain, or one reason a CRL cannot be taken.
struct RevocationFinding {
  enum class Kind {
    kRevoked,     // the certificate is listed, revoked on `when`
    kUnverified,  // the CRL does not verify under its issuer's key (or its issuer may not sign
                  // CRLs)
    kNoIssuer,    // the CRL's issuer is neither in the chain nor among the roots
    kStale,       // the CRL's nextUpdate, `when`, had passed at the time judged
  };
  Kind kind = Kind::kRevoked;
  size_t certificate = 0;  // index into the chain
  std::string issuer;      // the CRL's issuer, one line
  CertificateTime when;
};

// Judges each certificate of `chain` (DER, the leaf first) that names a CRL distribution point
// (RFC 5280 §4.2.1.13) against the CRLs given (DER) of its issuer, at `at`: each CRL must verify
// under the issuer (the next certificate of the chain or one of `roots`), must not be past its
// nextUpdate, and must not list the certificate as revoked on or before `at`. A CRL whose
// signature fails says nothing of the certificates it lists. Certificates without a
// distribution point, and CRLs of other issuers, are left alone.
std::vector<RevocationFinding> CheckRevocation(const std::vector<std::vector<uint8_t>>& chain,
                                               const std::vector<std::vector<uint8_t>>& roots,
                                               const std::vector<std::vector<uint8_t>>& crls,
                                               const CertificateTime& at);

// A CRL signed by `issuerKey`, issued by the certificate `issuerDer` (its subject becomes the
// CRL's issuer), version 2, ECDSA with SHA-256, listing `revoked` serial numbers (big-endian)
// each with its revocation date. Dates are YYYYMMDDhhmmss UTC; `nextUpdate` may be empty. For
// tests and fixtures. 0, or the mbedTLS error code.
struct RevokedSerial {
  std::vector<uint8_t> serial;
  std::string date;
};
int WriteCrl(std::span<const uint8_t> issuerDer, const EcKeyPair& issuerKey,
             const std::string& thisUpdate, const std::string& nextUpdate,
             const std::vector<RevokedSerial>& revoked, Drbg& rng, std::vector<uint8_t>* der);

}  // namespace tolvane::crypto
