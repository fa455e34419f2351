#include "attestation/certificate_report.h"

#include <cstdint>

#include "attestation/base64.h"
#include "attestation/cert_export.h"
#include "attestation/cert_files.h"
#include "base/calendar_time.h"
#include "base/text.h"

namespace tolvane::attestation {

namespace {

constexpr char kTransportsRowItem[] = "Extentions(1.3.6.1.4.1.45724.2.1.1)";
constexpr char kAaguidRowItem[] = "Extentions(1.3.6.1.4.1.45724.1.1.4)";
constexpr char kAttestationMarker[] = "Attestation";
constexpr size_t kAaguidHeaderSize = 2;  // 04 10

int AppendRow(model::ReportList& list, const std::string& item, const std::string& value) {
  const int row = list.AppendRow(item);
  list.SetCellText(row, 1, value);
  return row;
}

// Days since 1970-01-01 of a proleptic Gregorian date (valid for any int year).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2 ? 1 : 0;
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
  if (static_cast<int64_t>(when) == seconds && base::ToLocalTime(when, &local)) {
    return base::Format("%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  }
  return base::Format("%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                      t.second);
}

void AppendTransportsRow(model::ReportList& list, const std::vector<uint8_t>& value) {
  std::string text = base::HexUpperSpaced(value);
  // An empty value has no last byte to test, so no names.
  if (!value.empty()) {
    const std::string names = TransportNames(value.back());
    if (!names.empty()) text += "( " + names + " )";
  }
  AppendRow(list, kTransportsRowItem, text);
}

void AppendAaguidRow(model::ReportList& list, const std::vector<uint8_t>& value,
                     const std::string& hardwareAaguid, model::Prompts& prompts) {
  AppendRow(list, kAaguidRowItem, base::HexUpperSpaced(value));
  const std::span<const uint8_t> bytes(value);
  const std::string aaguid =
      value.size() > kAaguidHeaderSize ? base::HexUpper(bytes.subspan(kAaguidHeaderSize)) : "";
  if (aaguid != hardwareAaguid) prompts.ShowError(kAaguidMismatchText);
}

}  // namespace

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
  for (const std::string_view name : TransportNameList(bits)) {
    if (!names.empty()) names += ", ";
    names += name;
  }
  return names;
}

std::string ValidityText(const CertificateTime& notBefore, const CertificateTime& notAfter) {
  return LocalTimeText(notBefore) + " - " + LocalTimeText(notAfter);
}

int AppendCertificateRows(model::ReportList& list, const CertificateFields& fields,
                          std::span<const uint8_t> der, const std::string& hardwareAaguid,
                          model::Prompts& prompts) {
  AppendRow(list, "Version", base::Format("V%X", static_cast<unsigned>(fields.version)));
  AppendRow(list, "Serial number", base::HexUpperSpaced(fields.serial));
  AppendRow(list, "User", fields.subject);
  AppendRow(list, "Issuer", fields.issuer);
  AppendRow(list, "Validity period", ValidityText(fields.notBefore, fields.notAfter));
  AppendRow(list, "Public key", base::HexUpperSpaced(fields.publicKey));
  const int base64Row = AppendRow(list, kBase64RowItem, Base64Encode(der));
  if (fields.transports) AppendTransportsRow(list, *fields.transports);
  if (fields.aaguid) AppendAaguidRow(list, *fields.aaguid, hardwareAaguid, prompts);
  return base64Row;
}

bool AppendVerifyResultRow(model::ReportList& list, const CertificateFields& fields,
                           std::span<const uint8_t> signedData,
                           std::span<const uint8_t> signature) {
  const bool valid = VerifyAttestationSignature(fields.publicKey, signedData, signature) == 0;
  AppendRow(list, "Verify Result", valid ? "YES" : "NO");
  return valid;
}

int RenderCertificate(model::ReportList& list, std::span<const uint8_t> der,
                      std::span<const uint8_t> signedData, std::span<const uint8_t> signature,
                      std::string& pathMember, const std::string& hardwareAaguid,
                      model::Prompts& prompts, std::vector<model::AttestationCertificate>* kept) {
  AppendRow(list, " ", " ");
  std::optional<CertificateFields> fields = ParseCertificate(der);
  if (!fields) {
    prompts.ShowError(kParseFailedText);
    return 1;
  }
  model::AttestationCertificate rendered;
  std::string why;
  if (WriteTempCertFile(der, pathMember, &why)) {
    rendered.filePath = pathMember;
  } else {
    // The rows do not need the file; only export and the viewer do.
    prompts.ShowWarning(CertFileNotWrittenText(why));
  }
  rendered.base64Row = AppendCertificateRows(list, *fields, der, hardwareAaguid, prompts);
  // Only a certificate that calls itself an attestation certificate signed the registration.
  if (fields->subject.size() >= sizeof kAttestationMarker - 1 &&
      fields->subject.find(kAttestationMarker) != std::string::npos) {
    rendered.signatureValid = AppendVerifyResultRow(list, *fields, signedData, signature);
  }
  if (kept != nullptr) {
    rendered.der.assign(der.begin(), der.end());
    rendered.fields = std::move(*fields);
    kept->push_back(std::move(rendered));
  }
  return 0;
}

}  // namespace tolvane::attestation
