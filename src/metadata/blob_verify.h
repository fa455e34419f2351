#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/x509_parse.h"
#include "model/metadata_values.h"

namespace tolvane::metadata {

// One certificate of a BLOB's x5c chain, as `mds info` shows it.
struct ChainCertificate {
  bool parsed = false;
  std::string subject;
  crypto::CertificateTime notBefore;
  crypto::CertificateTime notAfter;
  std::optional<crypto::CertificateTime> revokedOn;  // as a CRL given says
};

// Everything a BLOB claims and everything wrong with it, judged at one time. What it claims is
// read whether or not it can be trusted: an inspector shows an expired or tampered BLOB's number
// and entries, and says why it is refused. Only a BLOB without a single refusal is used.
struct BlobInspection {
  crypto::CertificateTime at;           // the time it was judged at
  std::string algorithm;                // "ES256" or "RS256"; empty when the header is unreadable
  std::vector<ChainCertificate> chain;  // the x5c chain, the signer first
  std::optional<model::MetadataBlob> blob;  // the payload as it reads, trusted or not
  std::vector<std::string> refusals;        // each reason on its own; empty: trusted
  bool trusted() const { return blob.has_value() && refusals.empty(); }
};

// Judges a FIDO metadata BLOB as MDS3 §3.2 prescribes, at `at`: every certificate of the JWS
// header's x5c chain within its validity, the chain up to one of `roots` (DER), the JWS
// signature with the chain's first certificate over the first two parts, and a payload of the
// right shape. With `crls` (DER) each certificate of the chain that names a CRL distribution
// point is also judged against its issuer's CRLs among them (crypto::CheckRevocation): a
// revoked certificate, and a CRL that does not verify or is past its nextUpdate, are reasons.
// Every check runs, whatever the others found, so that each reason is told. A trusted BLOB gets
// its `verdict`; `nextUpdatePassed` tells a stale one, which is still used.
BlobInspection InspectBlob(std::string_view text, const std::vector<std::vector<uint8_t>>& roots,
                           const crypto::CertificateTime& at,
                           const std::vector<std::vector<uint8_t>>& crls = {});

// The trusted BLOB, or nullopt with every reason, joined by "; ", in `why`.
std::optional<model::MetadataBlob> VerifyBlob(std::string_view text,
                                              const std::vector<std::vector<uint8_t>>& roots,
                                              const crypto::CertificateTime& at, std::string* why);

// "YYYY-MM-DD" of a time, and "YYYY-MM-DD hh:mm:ss UTC".
std::string DateText(const crypto::CertificateTime& time);
std::string DateTimeText(const crypto::CertificateTime& time);

// An ISO 8601 date, "YYYY-MM-DD", or a UTC date and time, "YYYY-MM-DDThh:mm:ssZ" (the Z may be
// left out; a date alone means its midnight). Nullopt for anything else or an impossible date.
std::optional<crypto::CertificateTime> ParseIsoTime(std::string_view text);

}  // namespace tolvane::metadata
