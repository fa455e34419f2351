/*
 * Builds the typed members of the JSON report from a WindowState: the surveyed key, vendor
 * applets, the getInfo answer, configuration items, fetched certificates, optional FIDO metadata,
 * cross-checks and attestation verdicts. Each part has its own converter, most of which turn an
 * absent value into null, and TypedReportMembers gathers them in an ordered_json object so they
 * keep their insertion order. It then writes each member as a fragment starting with a comma, so
 * the result follows members already written and carries no braces of its own.
 */
#include "report/report_json.h"

#include <cctype>
#include <nlohmann/json.hpp>
#include <span>
#include <string_view>
#include <vector>

#include "attestation/base64.h"
#include "attestation/certificate_report.h"
#include "base/text.h"
#include "crypto/digest.h"

namespace tolvane::report {

namespace {

// Insertion order keeps the members in the order docs/json.md lists them.
using Json = nlohmann::ordered_json;

// The byte length of an AAGUID; only that length gets the hyphenated form.
constexpr size_t kAaguidSize = 16;
constexpr size_t kAaguidExtensionHeader = 2;  // OCTET STRING tag and length: 04 10

// Lowers every character of base::HexUpper's output one by one.
std::string HexLower(std::span<const uint8_t> bytes) {
  std::string text = base::HexUpper(bytes);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// 16 bytes in the 8-4-4-4-12 form of RFC 4122; any other length as plain digits, so that an odd
// AAGUID still shows what the key sent.
std::string AaguidText(std::span<const uint8_t> bytes) {
  std::string hex = HexLower(bytes);
  if (bytes.size() != kAaguidSize) return hex;
  // Inserting from the back keeps the earlier offsets valid: 00112233445566778899aabbccddeeff
  // becomes 00112233-4455-6677-8899-aabbccddeeff.
  for (size_t at : {20u, 16u, 12u, 8u}) hex.insert(at, 1, '-');
  return hex;
}

Json TextList(const ctap::AuthenticatorInfo::TextList& texts) {
  Json list = Json::array();
  // An entry without text keeps its place as null, so positions still match the key's list.
  for (const auto& text : texts) list.push_back(text ? Json(*text) : Json(nullptr));
  return list;
}

// An absent value writes no member at all rather than a null.
void SetIfPresent(Json& object, const char* name, const std::optional<uint32_t>& value) {
  if (value) object[name] = *value;
}

Json KeyJson(const std::optional<model::SurveyedKey>& key) {
  // No surveyed key gives null rather than an empty object.
  if (!key) return nullptr;
  Json json;
  json["path"] = key->path;
  json["vendorId"] = key->vendorId;
  json["productId"] = key->productId;
  json["vendorIdHex"] = IdHex(key->vendorId);
  json["productIdHex"] = IdHex(key->productId);
  json["productName"] = key->productName;
  json["firmwareVersion"] = key->firmwareVersion;
  return json;
}

Json AppletsJson(const std::vector<model::VendorApplet>& applets) {
  Json json = Json::object();
  for (const auto& applet : applets) {
    // Applets are keyed by name, so a later applet with the same name replaces an earlier one's
    // value; one with no version is null.
    json[applet.name] = applet.version ? Json(*applet.version) : Json(nullptr);
  }
  return json;
}

// The members of authenticatorGetInfo under their CTAP 2.1 names. Lists the key left out or
// left empty are left out, as are members it did not send.
Json InfoJson(const std::optional<ctap::AuthenticatorInfo>& info) {
  if (!info) return nullptr;
  Json json = Json::object();
  if (!info->versions.empty()) json["versions"] = TextList(info->versions);
  if (!info->extensions.empty()) json["extensions"] = TextList(info->extensions);
  // An AAGUID longer than ctap::kMaxAaguidBytes is left out; one shorter than 16 bytes is written
  // as plain digits.
  if (info->aaguid && info->aaguid->size() <= ctap::kMaxAaguidBytes) {
    json["aaguid"] = AaguidText(*info->aaguid);
  }
  Json options = Json::object();
  for (size_t i = 0; i < ctap::kOptionNames.size(); ++i) {
    // Options the key did not send are skipped; each other one is true only for kTrue.
    if (info->options[i] == ctap::OptionValue::kAbsent) continue;
    options[std::string(ctap::kOptionNames[i])] = info->options[i] == ctap::OptionValue::kTrue;
  }
  if (!options.empty()) json["options"] = std::move(options);
  SetIfPresent(json, "maxMsgSize", info->maxMsgSize);
  if (!info->pinUvAuthProtocols.empty()) json["pinUvAuthProtocols"] = info->pinUvAuthProtocols;
  SetIfPresent(json, "maxCredentialCountInList", info->maxCredentialCountInList);
  SetIfPresent(json, "maxCredentialIdLength", info->maxCredentialIdLength);
  if (!info->transports.empty()) json["transports"] = TextList(info->transports);
  if (!info->algorithms.empty()) {
    Json algorithms = Json::array();
    for (const auto& algorithm : info->algorithms) {
      // A missing type or identifier is written as null, so each algorithm always has both
      // members.
      const auto identifier = algorithm.Identifier();
      algorithms.push_back({{"type", algorithm.type ? Json(*algorithm.type) : Json(nullptr)},
                            {"alg", identifier ? Json(*identifier) : Json(nullptr)}});
    }
    json["algorithms"] = std::move(algorithms);
  }
  SetIfPresent(json, "maxSerializedLargeBlobArray", info->maxSerializedLargeBlobArray);
  if (info->forcePinChange != ctap::OptionValue::kAbsent) {
    json["forcePINChange"] = info->forcePinChange == ctap::OptionValue::kTrue;
  }
  SetIfPresent(json, "minPINLength", info->minPinLength);
  SetIfPresent(json, "firmwareVersion", info->firmwareVersion);
  SetIfPresent(json, "maxCredBlobLength", info->maxCredBlobLength);
  SetIfPresent(json, "maxRPIDsForSetMinPINLength", info->maxRpIdsForSetMinPinLength);
  SetIfPresent(json, "preferredPlatformUvAttempts", info->preferredPlatformUvAttempts);
  SetIfPresent(json, "uvModality", info->uvModality);
  Json certifications = Json::object();
  for (size_t i = 0; i < ctap::kCertificationNames.size(); ++i) {
    // Only certifications the key sent are written, under the name at the same index of
    // kCertificationNames.
    if (info->certifications[i]) {
      certifications[std::string(ctap::kCertificationNames[i])] = *info->certifications[i];
    }
  }
  if (!certifications.empty()) json["certifications"] = std::move(certifications);
  SetIfPresent(json, "remainingDiscoverableCredentials", info->remainingDiscoverableCredentials);
  SetIfPresent(json, "vendorPrototypeConfigCommands", info->vendorPrototypeConfigCommands);
  return json;
}

Json ConfigurationJson(const std::vector<model::ConfigurationItem>& items) {
  Json json = Json::array();
  for (const auto& item : items) {
    // tag appears both as a number and as two upper-case hex digits; value is the in-block bytes,
    // which may be fewer than length says.
    json.push_back({{"tag", item.tag},
                    {"tagHex", base::Format("%02X", item.tag)},
                    {"name", item.name},
                    {"length", item.length},
                    {"value", HexLower(item.value)},
                    {"decoded", item.decoded}});
  }
  return json;
}

std::string IsoTime(const crypto::CertificateTime& t) {
  // Zero-padded fields with a trailing Z, so a year below 1000 still gets four digits.
  return base::Format("%04d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day, t.hour, t.minute,
                      t.second);
}

Json CertificateJson(const char* list, const model::AttestationCertificate& certificate) {
  const crypto::CertificateFields& fields = certificate.fields;
  Json json;
  json["list"] = list;
  json["version"] = fields.version;
  json["serial"] = HexLower(fields.serial);
  json["subject"] = fields.subject;
  json["issuer"] = fields.issuer;
  json["notBefore"] = IsoTime(fields.notBefore);
  json["notAfter"] = IsoTime(fields.notAfter);
  json["publicKey"] = HexLower(fields.publicKey);
  // The digest is taken over the DER bytes exactly as stored, the same bytes written
  // Base64-encoded in der.
  json["sha256"] = HexLower(crypto::Sha256(certificate.der));
  json["der"] = attestation::Base64Encode(certificate.der);
  if (fields.transports) {
    // As in the report: the names of the bits set in the value's last byte.
    Json names = Json::array();
    // A present but empty transports value gives an empty array rather than no member; only its
    // last byte is decoded.
    if (!fields.transports->empty()) {
      for (const std::string_view name :
           attestation::TransportNameList(fields.transports->back())) {
        names.push_back(std::string(name));
      }
    }
    json["transports"] = std::move(names);
  }
  if (fields.aaguid) {
    const std::span<const uint8_t> value(*fields.aaguid);
    // The stored value still starts with its 2-byte OCTET STRING header, which is stripped: an
    // 18-byte value leaves 16 bytes and the hyphenated form, while 2 bytes or fewer give an empty
    // string.
    json["aaguid"] = value.size() > kAaguidExtensionHeader
                         ? AaguidText(value.subspan(kAaguidExtensionHeader))
                         : std::string();
  }
  // null when signatureValid holds no value, otherwise true or false.
  json["verified"] = certificate.signatureValid ? Json(*certificate.signatureValid) : Json(nullptr);
  // An empty filePath is written as null.
  json["file"] = certificate.filePath.empty() ? Json(nullptr) : Json(certificate.filePath);
  return json;
}

Json EntryJson(const model::MetadataBlob& blob, const std::optional<size_t>& index) {
  // A missing index and one at or past the end of entries both give null.
  if (!index || *index >= blob.entries.size()) return nullptr;
  const model::MetadataEntry& entry = blob.entries[*index];
  Json json;
  if (entry.aaguid) {
    // Stored as 32 lower-case digits; shown in the 8-4-4-4-12 form like getInfo's.
    std::string text = *entry.aaguid;
    // The same back-to-front hyphen insertion as AaguidText, applied to the stored digits.
    for (size_t at : {20u, 16u, 12u, 8u}) text.insert(at, 1, '-');
    json["aaguid"] = text;
  } else {
    json["aaguid"] = nullptr;
  }
  json["attestationCertificateKeyIdentifiers"] = entry.attestationCertificateKeyIdentifiers;
  json["description"] = entry.description;
  json["authenticatorVersion"] =
      entry.authenticatorVersion ? Json(*entry.authenticatorVersion) : Json(nullptr);
  Json reports = Json::array();
  for (const auto& report : entry.statusReports) {
    reports.push_back({{"status", report.status}, {"effectiveDate", report.effectiveDate}});
  }
  json["statusReports"] = std::move(reports);
  json["attestationTypes"] = entry.attestationTypes;
  // Only the number of root certificates goes out, and the icon only as whether one is present.
  json["attestationRootCertificates"] = entry.attestationRootCertificates.size();
  json["icon"] = entry.hasIcon;
  return json;
}

Json LookupJson(const model::MetadataBlob& blob,
                const std::optional<model::MetadataLookup>& lookup) {
  // No lookup for that fetch gives null.
  if (!lookup) return nullptr;
  // reason is null when the chain is trusted and chainReason otherwise.
  return {{"entry", EntryJson(blob, lookup->entry)},
          {"chainToMetadataRoot", lookup->chainTrusted},
          {"reason", lookup->chainTrusted ? Json(nullptr) : Json(lookup->chainReason)},
          // The time the chain was judged at when it was asked for (--mds-at); null: now.
          {"judgedAt", blob.judgedAtGiven ? Json(blob.judgedAt) : Json(nullptr)}};
}

Json MetadataJson(const model::WindowState& state) {
  // No loaded BLOB gives null; TypedReportMembers only calls this when one is loaded.
  if (!state.metadata) return nullptr;
  const model::MetadataBlob& blob = *state.metadata;
  // entries is the BLOB's entry count, entry the one matched to the surveyed key, and fido2 and
  // u2f each fetch's lookup.
  return {{"no", blob.no},
          {"nextUpdate", blob.nextUpdate},
          {"nextUpdatePassed", blob.nextUpdatePassed},
          {"verdict", blob.verdict},
          {"entries", blob.entries.size()},
          {"entry", EntryJson(blob, state.report.hardwareMetadataEntry)},
          {"fido2", LookupJson(blob, state.report.fido2.metadata)},
          {"u2f", LookupJson(blob, state.report.u2f.metadata)}};
}

Json ChecksJson(const std::vector<model::CrossCheck>& checks) {
  Json json = Json::array();
  for (const auto& check : checks) {
    // Any result other than kMatch or kMismatch is written as skipped.
    const char* result = check.result == model::CheckResult::kMatch      ? "match"
                         : check.result == model::CheckResult::kMismatch ? "mismatch"
                                                                         : "skipped";
    json.push_back({{"name", check.name},
                    {"source", check.source},
                    {"result", result},
                    {"detail", check.detail}});
  }
  return json;
}

Json VerdictJson(const std::optional<model::AttestationVerdict>& verdict) {
  if (!verdict) return nullptr;
  // Any kind other than kGenuine or kRevoked is written as "not proven".
  const char* kind = verdict->kind == model::VerdictKind::kGenuine   ? "genuine"
                     : verdict->kind == model::VerdictKind::kRevoked ? "revoked/compromised"
                                                                     : "not proven";
  return {{"verdict", kind}, {"text", verdict->text}};
}

}  // namespace

std::string IdHex(uint32_t id) {
  // At least four upper-case hex digits, zero-padded: 0xA gives "000A" and 0x12AB gives "12AB";
  // values above 0xFFFF get more digits.
  return base::Format("%04X", id);
}

std::string TypedReportMembers(const model::WindowState& state) {
  Json certificates = Json::array();
  // FIDO2 certificates come first, then U2F, each tagged with its list's name so both share one
  // array.
  for (const auto& certificate : state.report.fido2.certificates) {
    certificates.push_back(CertificateJson("fido2", certificate));
  }
  for (const auto& certificate : state.report.u2f.certificates) {
    certificates.push_back(CertificateJson("u2f", certificate));
  }
  Json members = {
      {"schemaVersion", kJsonSchemaVersion},
      {"key", KeyJson(state.report.surveyedKey)},
      {"applets", AppletsJson(state.report.vendorApplets)},
      {"info", InfoJson(state.report.authenticatorInfo)},
      {"configuration", ConfigurationJson(state.report.configuration)},
      {"certificates", std::move(certificates)},
  };
  // Without metadata loaded the output stays as it was before there was any.
  if (state.metadata) members["metadata"] = MetadataJson(state);
  // checks is set after the optional metadata member, so the order of the others stays the same
  // whether or not metadata is present.
  members["checks"] = ChecksJson(state.report.checks);
  // The one verdict of each fetch, as its list's "Attestation" row says it.
  members["attestation"] = {{"fido2", VerdictJson(state.report.fido2.verdict)},
                            {"u2f", VerdictJson(state.report.u2f.verdict)}};
  // Members written one by one so that they join the hand-written lists in the same style.
  std::string out;
  // items() walks ordered_json in insertion order; each value is dumped compactly (indent -1),
  // while its name is placed between quotes without escaping.
  for (const auto& [name, value] : members.items()) {
    // Replacing invalid UTF-8 with U+FFFD keeps the output JSON whatever a key, the file system or
    // the environment handed us; dump() cannot throw with this handler.
    out += ", \"" + name + "\": " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  return out;
}

}  // namespace tolvane::report
