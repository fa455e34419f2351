/*
 * Turns one DER attestation certificate into an entry of the fetch report.
 * ReadAttestationCertificate first records the raw bytes in report.presented, then parses them and
 * hands the fields to ReadCertificate, which writes the temporary file and checks the AAGUID. Only
 * then does it verify the registration signature, and only for a subject containing "Attestation".
 * Each entry's presentedIndex points back into report.presented, so the bytes must be appended
 * before the index is taken. The time helpers render the certificate's UTC validity fields in
 * local time.
 */
#include "attestation/certificate_report.h"

#include <cstdint>

#include "attestation/cert_files.h"
#include "base/calendar_time.h"
#include "base/text.h"

namespace tolvane::attestation {

namespace {

constexpr char kAttestationMarker[] = "Attestation";
constexpr size_t kAaguidHeaderSize = 2;  // 04 10

// Days since 1970-01-01 of a proleptic Gregorian date (valid for any int year).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // January and February count with the previous year, so the leap day falls at the end of the
  // counted year. Example, 1970-01-01: year becomes 1969, era 4, yearOfEra 369, dayOfYear 306,
  // dayOfEra 135080, and 584388 + 135080 - 719468 = 0.
  year -= month <= 2 ? 1 : 0;
  // Integer division truncates toward zero, so negative years are shifted to get floor division
  // into 400-year eras.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

std::string LocalTimeText(const CertificateTime& t) {
  const int64_t seconds = DaysFromCivil(t.year, t.month, t.day) * 86400 + int64_t{t.hour} * 3600 +
                          int64_t{t.minute} * 60 + t.second;
  const auto when = static_cast<time_t>(seconds);
  struct tm local {};
  // The round trip rejects a seconds count that time_t cannot hold, and such a date falls back to
  // the UTC text.
  if (static_cast<int64_t>(when) == seconds && base::ToLocalTime(when, &local)) {
    return base::Format("%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  }
  return base::Format("%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                      t.second);
}

}  // namespace

// Names follow the table's order, not the bit order. Bits 0x30 give USB, NFC, and the low four
// bits are ignored.
std::vector<std::string_view> TransportNameList(uint8_t bits) {
  static const struct {
    uint8_t mask;
    std::string_view name;
  } kTransports[] = {
      {0x80, "BluetoothRadio"}, {0x40, "BluetoothLowEnergyRadio"}, {0x20, "USB"}, {0x10, "NFC"}};
  std::vector<std::string_view> names;
  for (const auto& transport : kTransports) {
    if ((bits & transport.mask) != 0) names.push_back(transport.name);
  }
  return names;
}

std::string TransportNames(uint8_t bits) {
  std::string names;
  // With no known bit set the result stays empty.
  for (const std::string_view name : TransportNameList(bits)) {
    if (!names.empty()) names += ", ";
    names += name;
  }
  return names;
}

std::string ValidityText(const CertificateTime& notBefore, const CertificateTime& notAfter) {
  return LocalTimeText(notBefore) + " - " + LocalTimeText(notAfter);
}

bool SignatureVerifies(const CertificateFields& fields, std::span<const uint8_t> signedData,
                       std::span<const uint8_t> signature) {
  return VerifyAttestationSignature(fields.publicKey, signedData, signature) == 0;
}

model::AttestationCertificate ReadCertificate(std::span<const uint8_t> der,
                                              CertificateFields fields, std::string& pathMember,
                                              const std::string& hardwareAaguid,
                                              model::ReportMessages& messages) {
  model::AttestationCertificate read;
  std::string why;
  if (WriteTempCertFile(der, pathMember, &why)) {
    read.filePath = pathMember;
  } else {
    // The rows do not need the file; only export and the viewer do.
    model::AddWarning(messages, CertFileNotWrittenText(why));
  }
  if (fields.aaguid) {
    const std::span<const uint8_t> bytes(*fields.aaguid);
    const std::string aaguid =
        bytes.size() > kAaguidHeaderSize ? base::HexUpper(bytes.subspan(kAaguidHeaderSize)) : "";
    // Set only when the extension exists; without one, aaguidMatchesKey stays unset and no error
    // is added.
    read.aaguidMatchesKey = aaguid == hardwareAaguid;
    if (!*read.aaguidMatchesKey) model::AddError(messages, kAaguidMismatchText);
  }
  read.der.assign(der.begin(), der.end());
  read.fields = std::move(fields);
  return read;
}

int ReadAttestationCertificate(model::FetchReport& report, std::span<const uint8_t> der,
                               std::span<const uint8_t> signedData,
                               std::span<const uint8_t> signature, std::string& pathMember,
                               const std::string& hardwareAaguid) {
  report.presented.emplace_back(der.begin(), der.end());
  std::optional<CertificateFields> fields = ParseCertificate(der);
  if (!fields) {
    model::AddError(report.messages, kParseFailedText);
    return 1;
  }
  // Only a certificate that calls itself an attestation certificate signed the registration.
  const bool signer = fields->subject.size() >= sizeof kAttestationMarker - 1 &&
                      fields->subject.find(kAttestationMarker) != std::string::npos;
  model::AttestationCertificate read =
      ReadCertificate(der, std::move(*fields), pathMember, hardwareAaguid, report.messages);
  // For a non-signer, signatureValid is left unset rather than false.
  if (signer) read.signatureValid = SignatureVerifies(read.fields, signedData, signature);
  // A certificate that failed to parse still took a presented slot. So indexes into presented and
  // certificates can differ, and this records which presented bytes this entry came from.
  read.presentedIndex = report.presented.size() - 1;
  report.certificates.push_back(std::move(read));
  return 0;
}

}  // namespace tolvane::attestation
