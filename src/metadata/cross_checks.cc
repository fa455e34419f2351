/*
 * Compares what a key reports about itself across getInfo, the makeCredential authenticator data,
 * its attestation certificates and its metadata entry, and turns each comparison into a
 * CrossCheck. Each result is a match, a mismatch, or a skip carrying a reason, so missing data is
 * never counted as a disagreement. SurveyChecks, Fido2Checks and U2fChecks only read the
 * WindowState and build the list for their source. RecordChecks is the one function that writes:
 * it swaps that source's earlier results for the new ones and raises a warning for each mismatch.
 */
#include "metadata/cross_checks.h"

#include <algorithm>
#include <set>

#include "attestation/certificate_report.h"
#include "base/text.h"
#include "metadata/aaguid.h"

namespace tolvane::metadata {

namespace {

using model::CheckResult;
using model::CrossCheck;

// Authenticator data layout: rpIdHash in bytes 0–31, flags at byte 32, a 4-byte signCount, then
// the AAGUID from byte 37, so 53 bytes are needed.
constexpr size_t kRpIdHashSize = 32;
constexpr size_t kFlagsOffset = kRpIdHashSize;
constexpr size_t kAaguidOffset = kRpIdHashSize + 1 + 4;  // after flags and signCount
constexpr uint8_t kAttestedCredentialData = 0x40;

CrossCheck Skipped(const char* name, const char* source, std::string why) {
  return {name, source, CheckResult::kSkipped, std::move(why)};
}

// The transports of the certificate extension under getInfo's names (CTAP 2.1 §6.4). Classic
// Bluetooth has no name there and is left out of the comparison.
std::set<std::string> CertificateTransports(const std::vector<uint8_t>& value) {
  std::set<std::string> names;
  // An empty extension value yields an empty set; otherwise only its last byte is handed to
  // TransportNameList.
  if (value.empty()) return names;
  for (const std::string_view name : attestation::TransportNameList(value.back())) {
    // The certificate names are turned into getInfo's lowercase names so that the two sets can be
    // compared directly.
    if (name == "USB") names.insert("usb");
    if (name == "NFC") names.insert("nfc");
    if (name == "BluetoothLowEnergyRadio") names.insert("ble");
  }
  return names;
}

std::string Joined(const std::set<std::string>& names) {
  std::string text;
  // A std::set iterates in sorted order, so the text is the same whichever side listed the names
  // first.
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text.empty() ? "none" : text;
}

CrossCheck TransportsCheck(const model::WindowState& state,
                           const std::vector<model::AttestationCertificate>& certificates,
                           const char* source) {
  const model::AttestationCertificate* withExtension = nullptr;
  // Only the first certificate carrying the extension is compared; later ones are ignored.
  for (const auto& certificate : certificates) {
    if (certificate.fields.transports) {
      withExtension = &certificate;
      break;
    }
  }
  if (withExtension == nullptr) {
    return Skipped("transports", source, "the certificate has no FIDO transports extension");
  }
  if (!state.report.authenticatorInfo || state.report.authenticatorInfo->transports.empty()) {
    return Skipped("transports", source, "getInfo reports no transports");
  }
  const std::set<std::string> fromCertificate =
      CertificateTransports(*withExtension->fields.transports);
  std::set<std::string> fromInfo;
  for (const auto& text : state.report.authenticatorInfo->transports) {
    // Only usb, nfc and ble are kept from getInfo, so a name such as "internal" cannot cause a
    // mismatch. Null entries are skipped.
    if (text && (*text == "usb" || *text == "nfc" || *text == "ble")) fromInfo.insert(*text);
  }
  // Set equality ignores order: {usb, nfc} against {nfc, usb} matches, while {usb, nfc} against
  // {usb} is a mismatch.
  const bool same = fromCertificate == fromInfo;
  return {"transports", source, same ? CheckResult::kMatch : CheckResult::kMismatch,
          same ? "certificate and getInfo name the transports " + Joined(fromInfo)
               : "The attestation certificate names the transports " + Joined(fromCertificate) +
                     ", but getInfo reports " + Joined(fromInfo) + "."};
}

const model::MetadataEntry* EntryAt(const model::WindowState& state,
                                    const std::optional<size_t>& index) {
  // A missing index, or one past the end of the loaded entries, is treated as the key not being
  // listed.
  if (!state.metadata || !index || *index >= state.metadata->entries.size()) return nullptr;
  return &state.metadata->entries[*index];
}

CrossCheck AttestationTypeCheck(const model::WindowState& state,
                                const std::optional<model::MetadataLookup>& lookup,
                                const std::string& format, bool hasCertificate,
                                const char* source) {
  if (!state.metadata) return Skipped("attestationType", source, "no metadata loaded");
  const model::MetadataEntry* entry = EntryAt(state, lookup ? lookup->entry : std::nullopt);
  if (entry == nullptr) return Skipped("attestationType", source, "the key is not listed");
  const std::string type = AttestationTypeOf(format, hasCertificate);
  // This also covers an empty format, which Fido2Checks passes when no attestation was fetched.
  if (type.empty()) {
    return Skipped("attestationType", source, "unknown attestation format '" + format + "'");
  }
  const auto& types = entry->attestationTypes;
  if (std::find(types.begin(), types.end(), type) != types.end()) {
    return {"attestationType", source, CheckResult::kMatch,
            "attestation format " + format + " (" + type + ") is listed in the metadata"};
  }
  std::string listed;
  for (const auto& t : types) listed += (listed.empty() ? "" : ", ") + t;
  return {"attestationType", source, CheckResult::kMismatch,
          "The attestation format " + format + " (" + type +
              ") is not among the metadata's attestation types: " +
              (listed.empty() ? "none" : listed) + "."};
}

// Metadata that was asked for but is not used is said among the checks, so that JSON tells why
// the checks that need it did not run.
void AddMetadataNotUsed(const model::WindowState& state, const char* source,
                        std::vector<CrossCheck>* checks) {
  // Nothing is added when metadata is loaded, or when no reason for not using it was recorded.
  if (!state.metadata && !state.metadataNotUsed.empty()) {
    checks->push_back(Skipped("metadata", source, "not used: " + state.metadataNotUsed));
  }
}

}  // namespace

std::optional<std::array<uint8_t, 16>> AaguidOfAuthenticatorData(std::span<const uint8_t> data) {
  if (data.size() < kAaguidOffset + 16) return std::nullopt;
  // AT (0x40) in the flags byte tells whether attested credential data follows signCount; without
  // it, those bytes are not an AAGUID.
  if ((data[kFlagsOffset] & kAttestedCredentialData) == 0) return std::nullopt;
  std::array<uint8_t, 16> aaguid{};
  std::copy_n(data.begin() + kAaguidOffset, aaguid.size(), aaguid.begin());
  return aaguid;
}

std::string AttestationTypeOf(const std::string& format, bool hasCertificate) {
  // Packed attestation without an x5c chain is self attestation, which MDS calls basic_surrogate.
  if (format == "packed") return hasCertificate ? "basic_full" : "basic_surrogate";
  // These formats map to basic_full whether or not a chain is present.
  if (format == "fido-u2f" || format == "android-key" || format == "android-safetynet") {
    return "basic_full";
  }
  if (format == "none") return "none";
  if (format == "tpm") return "attca";
  if (format == "apple") return "anonca";
  return {};
}

std::vector<CrossCheck> SurveyChecks(const model::WindowState& state) {
  std::vector<CrossCheck> checks;
  AddMetadataNotUsed(state, "survey", &checks);
  if (!state.metadata) return checks;
  // The survey looks the entry up by hardwareMetadataEntry; the fetches use their own lookups.
  const model::MetadataEntry* entry = EntryAt(state, state.report.hardwareMetadataEntry);
  if (entry == nullptr) {
    checks.push_back(Skipped("firmwareVersion", "survey", "the key is not listed"));
  } else if (!state.report.authenticatorInfo || !state.report.authenticatorInfo->firmwareVersion) {
    checks.push_back(Skipped("firmwareVersion", "survey", "getInfo reports no firmwareVersion"));
  } else if (!entry->authenticatorVersion) {
    checks.push_back(Skipped("firmwareVersion", "survey", "the metadata gives no version"));
  } else {
    const uint32_t firmware = *state.report.authenticatorInfo->firmwareVersion;
    const uint32_t listed = *entry->authenticatorVersion;
    // authenticatorVersion is the earliest firmware the metadata statement speaks for.
    if (firmware >= listed) {
      // Firmware 5 against an authenticatorVersion of 3 matches; firmware 2 against 3 is a
      // mismatch.
      checks.push_back({"firmwareVersion", "survey", CheckResult::kMatch,
                        base::Format("getInfo firmwareVersion %u, metadata authenticatorVersion %u",
                                     firmware, listed)});
    } else {
      checks.push_back({"firmwareVersion", "survey", CheckResult::kMismatch,
                        base::Format("getInfo reports firmware version %u, older than the "
                                     "metadata's authenticatorVersion %u.",
                                     firmware, listed)});
    }
  }
  return checks;
}

std::vector<CrossCheck> Fido2Checks(const model::WindowState& state) {
  std::vector<CrossCheck> checks;
  const auto fromData =
      state.report.fido2.attestation
          ? AaguidOfAuthenticatorData(state.report.fido2.attestation->authenticatorData)
          : std::nullopt;
  const auto& info = state.report.authenticatorInfo;
  if (!fromData) {
    checks.push_back(
        Skipped("aaguid", "fido2", "the authenticator data carries no attested credential"));
  } else if (!info || !info->aaguid) {
    checks.push_back(Skipped("aaguid", "fido2", "getInfo reports no AAGUID"));
  } else if (std::equal(fromData->begin(), fromData->end(), info->aaguid->begin(),
                        info->aaguid->end())) {
    checks.push_back({"aaguid", "fido2", CheckResult::kMatch,
                      "makeCredential and getInfo report " + AaguidText(*fromData)});
  } else {
    checks.push_back({"aaguid", "fido2", CheckResult::kMismatch,
                      "The AAGUID in the makeCredential authenticator data (" +
                          AaguidText(*fromData) + ") differs from the one getInfo reports (" +
                          AaguidText(*info->aaguid) + ")."});
  }
  // The transports check runs even without metadata, because it needs only the certificate and
  // getInfo.
  checks.push_back(TransportsCheck(state, state.report.fido2.certificates, "fido2"));
  AddMetadataNotUsed(state, "fido2", &checks);
  // The attestation type check is added only when a BLOB is loaded; otherwise the note from
  // AddMetadataNotUsed explains its absence.
  if (state.metadata) {
    const std::string format =
        state.report.fido2.attestation ? state.report.fido2.attestation->format : "";
    checks.push_back(AttestationTypeCheck(state, state.report.fido2.metadata, format,
                                          !state.report.fido2.certificates.empty(), "fido2"));
  }
  return checks;
}

std::vector<CrossCheck> U2fChecks(const model::WindowState& state) {
  std::vector<CrossCheck> checks;
  checks.push_back(TransportsCheck(state, state.report.u2f.certificates, "u2f"));
  AddMetadataNotUsed(state, "u2f", &checks);
  if (state.metadata) {
    // U2F attestation is always fido-u2f, so the type compared is always basic_full.
    checks.push_back(AttestationTypeCheck(state, state.report.u2f.metadata, "fido-u2f",
                                          !state.report.u2f.certificates.empty(), "u2f"));
  }
  return checks;
}

void RecordChecks(model::WindowState& state, const std::string& source,
                  std::vector<CrossCheck> checks) {
  // Earlier results from the same source are removed first, so running a fetch again replaces its
  // checks instead of adding duplicates.
  std::erase_if(state.report.checks, [&source](const CrossCheck& c) { return c.source == source; });
  for (auto& check : checks) {
    // Only mismatches raise a warning; matches and skips are just recorded.
    if (check.result == CheckResult::kMismatch) state.prompts.ShowWarning(check.detail);
    state.report.checks.push_back(std::move(check));
  }
}

}  // namespace tolvane::metadata
