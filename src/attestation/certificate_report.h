#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "attestation/attestation_signature.h"
#include "attestation/certificate_fields.h"
#include "model/key_report.h"

namespace tolvane::attestation {

inline constexpr char kParseFailedText[] = "Fetch certifications failed2222!";
inline constexpr char kAaguidMismatchText[] =
    "The aagid in the certificate is inconsistent with the hardinfo!";

// The names of the transport bits set in `bits` (the last byte of the transports extension),
// in the order BluetoothRadio, BluetoothLowEnergyRadio, USB, NFC, joined by ", ".
std::string TransportNames(uint8_t bits);
// The same names, one element each.
std::vector<std::string_view> TransportNameList(uint8_t bits);

// notBefore and notAfter in local time, "%Y-%m-%d %H:%M:%S - %Y-%m-%d %H:%M:%S". A date the
// local-time conversion cannot represent is shown as it stands in the certificate (UTC).
std::string ValidityText(const CertificateTime& notBefore, const CertificateTime& notAfter);

// Whether the signature over `signedData` verifies with the certificate's public key.
bool SignatureVerifies(const CertificateFields& fields, std::span<const uint8_t> signedData,
                       std::span<const uint8_t> signature);

// A certificate that parsed into `fields`: writes it to the file in `pathMember` (a warning in
// `messages` says why when it cannot be written; the certificate is read all the same) and
// compares its AAGUID extension, when it has one, with `hardwareAaguid` (an error in `messages`
// when they differ). The caller sets whether it signed.
model::AttestationCertificate ReadCertificate(std::span<const uint8_t> der,
                                              CertificateFields fields, std::string& pathMember,
                                              const std::string& hardwareAaguid,
                                              model::ReportMessages& messages);

// One certificate of a FIDO2 attestation, recorded in `report` as presented. When the bytes parse
// it is read (ReadCertificate) and, for a subject that names itself an attestation certificate,
// its signature over `signedData` is verified; it is then appended to the report's
// certificates. 0 when it parsed; 1 when not (then "Fetch certifications failed2222!" is an
// error message of the report).
int ReadAttestationCertificate(model::FetchReport& report, std::span<const uint8_t> der,
                               std::span<const uint8_t> signedData,
                               std::span<const uint8_t> signature, std::string& pathMember,
                               const std::string& hardwareAaguid);

}  // namespace tolvane::attestation
