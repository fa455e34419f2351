/*
 * Checks a FIDO metadata BLOB, sent as a JWS, against given roots, CRLs and a moment in time,
 * collecting every reason to refuse it rather than stopping at the first. InspectBlob parses the
 * JWS, reads each chain certificate and its dates, and verifies the chain first without dates and
 * then with them. It then applies the CRL findings, verifies the signature with the first x5c
 * certificate's key and finally parses the payload, keeping a parsed blob even when refusals
 * exist. VerifyBlob turns this into a blob or a reason string. The date helpers render and parse
 * the CertificateTime values these checks use.
 */
#include "metadata/blob_verify.h"

#include <charconv>
#include <tuple>

#include "base/text.h"
#include "crypto/signature_verify.h"
#include "crypto/x509_chain.h"
#include "crypto/x509_crl.h"
#include "metadata/mds_blob.h"

namespace tolvane::metadata {

namespace {

// A tuple of references compares field by field, year first, which gives chronological order
// without converting to a timestamp.
auto Ordered(const crypto::CertificateTime& t) {
  return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// Index 0 is the signing certificate and the others are numbered from one; index 2 gives
// "certificate 3 of its chain (subject)".
std::string CertificateName(size_t index, const ChainCertificate& certificate) {
  if (index == 0) return "its signing certificate";
  return "certificate " + std::to_string(index + 1) + " of its chain (" + certificate.subject + ")";
}

// Each certificate of the chain read, and each one outside its validity at `at` told.
std::vector<ChainCertificate> ReadChain(const std::vector<std::vector<uint8_t>>& x5c,
                                        const crypto::CertificateTime& at,
                                        std::vector<std::string>* refusals) {
  std::vector<ChainCertificate> chain;
  for (size_t i = 0; i < x5c.size(); ++i) {
    ChainCertificate certificate;
    // A certificate that does not parse stays default-built with parsed false. The chain thus
    // keeps one slot per x5c entry, so the indices of revocation findings line up with it.
    if (const auto fields = crypto::ParseCertificate(x5c[i])) {
      // The subject comes from the blob's own certificates, so it is sanitised before it can
      // appear in any message.
      certificate = {true, base::SanitizeUntrustedText(fields->subject), fields->notBefore,
                     fields->notAfter, std::nullopt};
    }
    chain.push_back(certificate);
    if (!certificate.parsed) {
      refusals->push_back("certificate " + std::to_string(i + 1) + " of its chain does not parse");
    } else if (Ordered(certificate.notAfter) < Ordered(at)) {
      refusals->push_back(CertificateName(i, certificate) + " expired " +
                          DateText(certificate.notAfter));
    } else if (Ordered(at) < Ordered(certificate.notBefore)) {
      refusals->push_back(CertificateName(i, certificate) + " is not valid before " +
                          DateText(certificate.notBefore));
    }
  }
  return chain;
}

// The digit loop refuses the leading minus or other characters that from_chars might otherwise
// take, and the bounds check comes first so a short text fails without reading past its end.
bool ReadNumber(std::string_view text, size_t at, size_t digits, int* out) {
  if (at + digits > text.size()) return false;
  for (size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return std::from_chars(text.data() + at, text.data() + at + digits, *out).ec == std::errc();
}

int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The Gregorian rule: 2000 and 2024 are leap years, 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // month must be between 1 and 12; ParseIsoTime checks that before it calls this function.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// What the CRLs given say of the chain, each finding a reason of its own.
void JudgeRevocation(const Jws& jws, const std::vector<std::vector<uint8_t>>& roots,
                     const std::vector<std::vector<uint8_t>>& crls,
                     const crypto::CertificateTime& at, BlobInspection* inspection) {
  using Kind = crypto::RevocationFinding::Kind;
  // Each finding adds one refusal of its own; a revocation also records its date on the chain
  // entry.
  for (const crypto::RevocationFinding& finding :
       crypto::CheckRevocation(jws.x5c, roots, crls, at)) {
    const std::string crl = "the CRL of " + base::SanitizeUntrustedText(finding.issuer);
    switch (finding.kind) {
      case Kind::kRevoked: {
        // finding.certificate indexes the chain that ReadChain built from the same x5c, one entry
        // per certificate.
        ChainCertificate& certificate = inspection->chain[finding.certificate];
        certificate.revokedOn = finding.when;
        inspection->refusals.push_back(CertificateName(finding.certificate, certificate) +
                                       " was revoked on " + DateText(finding.when));
        break;
      }
      case Kind::kUnverified:
        inspection->refusals.push_back(crl + " does not verify under its issuer");
        break;
      case Kind::kNoIssuer:
        inspection->refusals.push_back(
            crl + " cannot be verified: its issuer is neither in the chain nor a metadata root");
        break;
      case Kind::kStale:
        inspection->refusals.push_back(crl + " is stale: its next update was " +
                                       DateText(finding.when));
        break;
    }
  }
}

}  // namespace

// Zero-padded to four, two and two digits, so these dates sort correctly as text.
std::string DateText(const crypto::CertificateTime& time) {
  return base::Format("%04d-%02d-%02d", time.year, time.month, time.day);
}

std::string DateTimeText(const crypto::CertificateTime& time) {
  return DateText(time) + base::Format(" %02d:%02d:%02d UTC", time.hour, time.minute, time.second);
}

// Accepts YYYY-MM-DD, alone or followed by T or a space and HH:MM:SS with an optional Z.
// Fractional seconds and offsets change the length and are refused.
std::optional<crypto::CertificateTime> ParseIsoTime(std::string_view text) {
  crypto::CertificateTime t;
  if (text.size() < 10 || text[4] != '-' || text[7] != '-' || !ReadNumber(text, 0, 4, &t.year) ||
      !ReadNumber(text, 5, 2, &t.month) || !ReadNumber(text, 8, 2, &t.day)) {
    return std::nullopt;
  }
  if (text.size() > 10) {
    std::string_view rest = text.substr(10);
    // Only one trailing Z is removed; what remains must be exactly 9 characters.
    if (rest.back() == 'Z') rest.remove_suffix(1);
    if (rest.size() != 9 || (rest[0] != 'T' && rest[0] != ' ') || rest[3] != ':' ||
        rest[6] != ':' || !ReadNumber(rest, 1, 2, &t.hour) || !ReadNumber(rest, 4, 2, &t.minute) ||
        !ReadNumber(rest, 7, 2, &t.second)) {
      return std::nullopt;
    }
  }
  // Range checks come after parsing: day 29 of month 2 passes only in a leap year, and hour 24
  // fails.
  if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysIn(t.year, t.month) ||
      t.hour > 23 || t.minute > 59 || t.second > 59) {
    return std::nullopt;
  }
  return t;
}

BlobInspection InspectBlob(std::string_view text, const std::vector<std::vector<uint8_t>>& roots,
                           const crypto::CertificateTime& at,
                           const std::vector<std::vector<uint8_t>>& crls) {
  BlobInspection inspection;
  // at is recorded even when parsing fails, so the caller can see when the blob was judged.
  inspection.at = at;
  std::string why;
  const std::optional<Jws> jws = ParseJws(text, &why);
  // A JWS that does not parse ends the inspection with a single refusal and no blob.
  if (!jws) {
    inspection.refusals.push_back(why);
    return inspection;
  }
  // Any algorithm other than ES256 is labelled RS256.
  inspection.algorithm = jws->algorithm == crypto::JwsAlgorithm::kEs256 ? "ES256" : "RS256";
  inspection.chain = ReadChain(jws->x5c, at, &inspection.refusals);

  // The chain's signatures apart from the dates, which were told above; a chain that holds
  // only when the dates are left out has a root outside its validity, if no x5c certificate is.
  const size_t dateRefusals = inspection.refusals.size();
  // The false argument leaves dates out, so this call judges only the signatures and roots; the
  // second call below adds the dates.
  const crypto::ChainVerdict linked = crypto::VerifyChain(jws->x5c, roots, at, false);
  if (!linked.trusted) {
    inspection.refusals.push_back("its signing certificate does not chain to the metadata root: " +
                                  linked.reason);
  } else if (!crypto::VerifyChain(jws->x5c, roots, at).trusted && dateRefusals == 0) {
    inspection.refusals.push_back("the metadata root is not valid on " + DateText(at));
  }

  // Revocation is judged even when the chain failed, so each CRL finding is still reported.
  JudgeRevocation(*jws, roots, crls, at, &inspection);

  if (!jws->signatureReadable) {
    inspection.refusals.push_back("its signature is not base64url (is the file cut short?)");
  } else {
    // The signing input is passed to the verifier as raw bytes.
    const std::span<const uint8_t> input(reinterpret_cast<const uint8_t*>(jws->signingInput.data()),
                                         jws->signingInput.size());
    const int ret =
        crypto::VerifyWithCertificateKey(jws->x5c.front(), jws->algorithm, input, jws->signature);
    if (ret != 0) {
      // Library codes are negative; 0u minus the code prints the magnitude, so -0x10 shows as
      // -0x0010.
      inspection.refusals.push_back(
          base::Format("its signature does not verify (mbedTLS error -0x%04X)",
                       0u - static_cast<unsigned>(ret)));
    }
  }

  // The payload is parsed even after earlier refusals, so a caller can still show the blob's
  // contents.
  inspection.blob = ParseEncodedPayload(jws->payload, &why);
  if (!inspection.blob) {
    inspection.refusals.push_back(why);
    return inspection;
  }
  model::MetadataBlob& blob = *inspection.blob;
  // Records where the payload sits in the text and how long it is.
  blob.payloadStart = jws->payloadStart;
  blob.payloadSize = jws->payload.size();
  blob.verifiedAt = DateText(at);
  blob.judgedAt = base::Format("%04d-%02d-%02dT%02d:%02d:%02dZ", at.year, at.month, at.day, at.hour,
                               at.minute, at.second);
  // ISO dates compare as text.
  blob.nextUpdatePassed = !blob.nextUpdate.empty() && blob.nextUpdate < DateText(at);
  // The verified verdict is set only when no refusal of any kind was collected.
  if (inspection.refusals.empty()) {
    blob.verdict =
        "verified: " + inspection.algorithm + " signature, certificate chain to the metadata root";
  }
  return inspection;
}

std::optional<model::MetadataBlob> VerifyBlob(std::string_view text,
                                              const std::vector<std::vector<uint8_t>>& roots,
                                              const crypto::CertificateTime& at, std::string* why) {
  // Called without the CRL argument, so the inspection has no revocation findings.
  BlobInspection inspection = InspectBlob(text, roots, at);
  if (inspection.trusted()) return std::move(inspection.blob);
  // why is cleared and rebuilt from every refusal, joined with "; ".
  why->clear();
  for (const std::string& reason : inspection.refusals) {
    *why += (why->empty() ? "" : "; ") + reason;
  }
  return std::nullopt;
}

}  // namespace tolvane::metadata
