#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tolvane::crypto {

// FIDO attestation certificate extensions.
inline constexpr char kTransportsOid[] = "1.3.6.1.4.1.45724.2.1.1";
inline constexpr char kAaguidOid[] = "1.3.6.1.4.1.45724.1.1.4";

// A UTC date and time as the certificate states it.
struct CertificateTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;

  // Earlier times order first (the fields from the most significant down).
  friend auto operator<=>(const CertificateTime&, const CertificateTime&) = default;
};

// What the certificate report shows of one X.509 certificate.
struct CertificateFields {
  int version = 0;              // 1, 2 or 3
  std::vector<uint8_t> serial;  // DER content bytes of the serial number, most significant first
  std::string subject;          // one-line distinguished name, UTF-8
  std::string issuer;           // the issuer's display name, UTF-8
  CertificateTime notBefore;
  CertificateTime notAfter;
  std::vector<uint8_t> publicKey;  // subjectPublicKey BIT STRING content (04 || X || Y for P-256)
  // Extension values: the content of extnValue.
  std::optional<std::vector<uint8_t>> transports;
  std::optional<std::vector<uint8_t>> aaguid;
};

// Parses one DER certificate. An unknown extension, critical or not, does not stop the parse.
// Returns nullopt when the bytes are no certificate that mbedTLS can read.
std::optional<CertificateFields> ParseCertificate(std::span<const uint8_t> der);

}  // namespace tolvane::crypto
