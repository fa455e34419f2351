#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "attestation/attestation_signature.h"
#include "attestation/certificate_fields.h"
#include "model/attestation_certificate.h"
#include "model/ports.h"
#include "model/report_list.h"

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

// Appends the rows every certificate block has: "Version" to "Base64 encode", then the rows of
// the transports and AAGUID extensions when present. Shows the AAGUID error box when the
// certificate's AAGUID differs from `hardwareAaguid`. Returns the row of "Base64 encode".
int AppendCertificateRows(model::ReportList& list, const CertificateFields& fields,
                          std::span<const uint8_t> der, const std::string& hardwareAaguid,
                          model::Prompts& prompts);

// Appends "Verify Result": "YES" when the signature over `signedData` verifies with the
// certificate's public key, "NO" otherwise. Returns whether it verified.
bool AppendVerifyResultRow(model::ReportList& list, const CertificateFields& fields,
                           std::span<const uint8_t> signedData, std::span<const uint8_t> signature);

// One certificate of a FIDO2 attestation: a separator row, then (when the bytes parse) the
// certificate file in `pathMember` (a warning says why when it cannot be written; the rows are
// shown all the same), the certificate rows, and "Verify Result" for a subject that
// names itself an attestation certificate. 0 when rendered; 1 when the bytes do not parse (then
// "Fetch certifications failed2222!" is shown and only the separator row is added). A rendered
// certificate is appended to `kept` when it is given.
int RenderCertificate(model::ReportList& list, std::span<const uint8_t> der,
                      std::span<const uint8_t> signedData, std::span<const uint8_t> signature,
                      std::string& pathMember, const std::string& hardwareAaguid,
                      model::Prompts& prompts,
                      std::vector<model::AttestationCertificate>* kept = nullptr);

}  // namespace tolvane::attestation
