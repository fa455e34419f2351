/*
 * Turns the typed results of a FIDO2 or U2F fetch into an attestation verdict. Each public
 * function builds an Evidence record pointing into the window state and calls Judge. Judge checks,
 * in turn, the metadata, the certificate list, the metadata entry, the entry's latest status, the
 * first certificate's signature, the chain and that source's cross-checks, and returns at the
 * first one that decides. Fido2Verdict adds one more check to a genuine verdict: the certificate's
 * AAGUID extension must equal the attested credential's AAGUID.
 */
#include "metadata/attestation_verdict.h"

#include <algorithm>
#include <array>

#include "base/text.h"
#include "metadata/aaguid.h"
#include "metadata/cross_checks.h"
#include "metadata/mds_blob.h"

namespace tolvane::metadata {

namespace {

using model::AttestationVerdict;
using model::VerdictKind;

// MDS3 §3.1.4: the statuses that say the model, or keys of it, must not be trusted.
constexpr std::array<std::string_view, 5> kRevokedStatuses = {
    "REVOKED", "USER_VERIFICATION_BYPASS", "ATTESTATION_KEY_COMPROMISE",
    "USER_KEY_REMOTE_COMPROMISE", "USER_KEY_PHYSICAL_COMPROMISE"};

// Every not-proven reason gets the same "not proven: " prefix.
AttestationVerdict NotProven(const std::string& reason) {
  return {VerdictKind::kNotProven, "not proven: " + reason};
}

// What a fetch is judged on; the same for both kinds but for the entry's key and the checks.
struct Evidence {
  const char* source;  // "fido2" or "u2f"
  // This field and lookup point into the WindowState, so an Evidence must not outlive the state it
  // was built from.
  const std::vector<model::AttestationCertificate>* certificates;
  const std::optional<model::MetadataLookup>* lookup;
  std::string notListed;  // the reason when no entry names the key
};

// The status alone when there is no effective date, otherwise the status, " since " and the date.
std::string StatusText(const model::StatusReport& report) {
  return report.effectiveDate.empty() ? report.status
                                      : report.status + " since " + report.effectiveDate;
}

// "AAGUID, transports and certificate agree" from the names that were compared and matched.
std::string AgreeText(std::vector<std::string> names) {
  // "certificate" is always appended, so the list is never empty. An empty list gives "certificate
  // agrees"; AAGUID and transports give "AAGUID, transports and certificate agree".
  names.emplace_back("certificate");
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    // " and " goes before the last name and ", " before each other one after the first.
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text + (names.size() == 1 ? " agrees" : " agree");
}

// The FIDO2 certificate's AAGUID extension against the attested credential's AAGUID; a reason
// when they differ.
std::string CertificateAaguidDisagreement(const model::WindowState& state) {
  // With no first certificate or no attestation there is nothing to compare, and that is not
  // treated as a disagreement.
  if (state.report.fido2.certificates.empty() || !state.report.fido2.attestation) return {};
  const auto& extension = state.report.fido2.certificates[0].fields.aaguid;
  const auto fromData =
      AaguidOfAuthenticatorData(state.report.fido2.attestation->authenticatorData);
  // An extension or AAGUID that could not be read is likewise no disagreement.
  if (!extension || !fromData) return {};
  // The extension must be exactly 18 bytes, the 2-byte OCTET STRING header followed by 16 bytes,
  // and the bytes after the header must equal the credential's AAGUID.
  if (extension->size() == kAaguidExtensionHeader + kAaguidSize &&
      std::equal(fromData->begin(), fromData->end(), extension->begin() + kAaguidExtensionHeader)) {
    return {};
  }
  return "the certificate's AAGUID extension differs from the AAGUID of the attested credential";
}

AttestationVerdict Judge(const model::WindowState& state, const Evidence& evidence) {
  if (!state.metadata) {
    return NotProven(state.metadataNotUsed.empty() ? "no metadata" : state.metadataNotUsed);
  }
  const auto& certificates = *evidence.certificates;
  if (certificates.empty()) {
    return NotProven("self attestation: the key presented no attestation certificate");
  }
  const auto& lookup = *evidence.lookup;
  // The entry index is checked against the metadata's entry count before it is used.
  if (!lookup || !lookup->entry || *lookup->entry >= state.metadata->entries.size()) {
    return NotProven(evidence.notListed);
  }
  const model::MetadataEntry& entry = state.metadata->entries[*lookup->entry];
  const model::StatusReport* latest = LatestStatusReport(entry);
  // A latest status in the revoked list wins over the signature, chain and cross-check results
  // that follow; an entry with no status report is not revoked.
  if (latest != nullptr && std::find(kRevokedStatuses.begin(), kRevokedStatuses.end(),
                                     latest->status) != kRevokedStatuses.end()) {
    return {VerdictKind::kRevoked, "revoked/compromised: " + StatusText(*latest)};
  }
  // Anything other than true stops here. When signatureValid holds a value, it was checked and
  // does not verify; otherwise it was never checked.
  if (certificates[0].signatureValid != true) {
    return NotProven(certificates[0].signatureValid
                         ? "the attestation signature does not verify"
                         : "the attestation signature was not verified (the certificate does not "
                           "name itself an attestation certificate)");
  }
  if (!lookup->chainTrusted) {
    return NotProven("the certificate does not chain to the metadata's root for " +
                     entry.description + ": " + lookup->chainReason);
  }
  // Only checks from this fetch's source count. The first mismatch decides, matches of aaguid and
  // transports are collected for the text, and any other result is skipped.
  std::vector<std::string> agreed;
  for (const model::CrossCheck& check : state.report.checks) {
    if (check.source != evidence.source) continue;
    if (check.result == model::CheckResult::kMismatch) return NotProven(check.detail);
    if (check.result != model::CheckResult::kMatch) continue;
    if (check.name == "aaguid") agreed.emplace_back("AAGUID");
    if (check.name == "transports") agreed.emplace_back("transports");
  }
  // "none reported" stands in the text when the entry has no status report.
  return {VerdictKind::kGenuine, "genuine (chains to the FIDO metadata root of " +
                                     entry.description + "; " + AgreeText(agreed) + "; status " +
                                     (latest ? latest->status : "none reported") + ")"};
}

}  // namespace

AttestationVerdict Fido2Verdict(const model::WindowState& state) {
  // The AAGUID in upper-case hex is added to the reason when one can be read from the
  // authenticator data.
  std::string notListed = "the metadata has no entry for the AAGUID";
  if (state.report.fido2.attestation) {
    if (const auto aaguid =
            AaguidOfAuthenticatorData(state.report.fido2.attestation->authenticatorData)) {
      notListed += " " + base::HexUpper(*aaguid);
    }
  }
  AttestationVerdict verdict = Judge(
      state, {"fido2", &state.report.fido2.certificates, &state.report.fido2.metadata, notListed});
  // Only a genuine verdict is questioned again; any other verdict keeps its own reason.
  if (verdict.kind == VerdictKind::kGenuine) {
    if (const std::string disagreement = CertificateAaguidDisagreement(state);
        !disagreement.empty()) {
      return NotProven(disagreement);
    }
  }
  return verdict;
}

// U2F has no AAGUID, so its not-listed reason names the certificate's key and there is no
// extension check.
AttestationVerdict U2fVerdict(const model::WindowState& state) {
  return Judge(state, {"u2f", &state.report.u2f.certificates, &state.report.u2f.metadata,
                       "the metadata has no entry for the attestation certificate's key"});
}

}  // namespace tolvane::metadata
