/*
 * Records what the loaded BLOB says about the key in the window's report. Each LookUp function
 * first resets its earlier result and stops there without state.metadata. It then finds an entry
 * by AAGUID or by key identifier. LookUp verifies the fetched certificate chain against that
 * entry's attestation roots, judged at ChainJudgedAt's time. The FIDO2 and U2F lookups read their
 * fetch's certificates and attestation, so they run after the fetch has filled them.
 */
#include "metadata/metadata_report.h"

#include "crypto/key_identifier.h"
#include "crypto/x509_chain.h"
#include "metadata/aaguid.h"
#include "metadata/blob_verify.h"
#include "metadata/cross_checks.h"
#include "metadata/mds_blob.h"

namespace tolvane::metadata {

namespace {

// The time the BLOB was judged at when that time was asked for, else now.
crypto::CertificateTime ChainJudgedAt(const model::MetadataBlob& blob) {
  if (blob.judgedAtGiven) {
    // A judgedAt that does not parse falls back to the current time.
    if (const auto at = ParseIsoTime(blob.judgedAt)) return *at;
  }
  return crypto::UtcNow();
}

// Verifies `chain` to the roots of `entry` and returns what was found.
model::MetadataLookup LookUp(const model::MetadataBlob& blob, std::optional<size_t> entry,
                             const std::vector<std::vector<uint8_t>>& chain) {
  model::MetadataLookup lookup;
  lookup.entry = entry;
  // Reasons take precedence in order: no entry, then no certificate. The chain is verified only
  // when both are present.
  if (!entry) {
    lookup.chainReason = "the key is not listed in the metadata";
  } else if (chain.empty()) {
    lookup.chainReason = "the key presented no certificate";
  } else {
    const crypto::ChainVerdict verdict = crypto::VerifyChain(
        chain, blob.entries[*entry].attestationRootCertificates, ChainJudgedAt(blob));
    lookup.chainTrusted = verdict.trusted;
    lookup.chainReason = verdict.reason;
  }
  // A time asked for is said, as mds info says it: the answer may not hold today.
  if (blob.judgedAtGiven) lookup.judgedAsOf = "judged as of " + DateTimeText(ChainJudgedAt(blob));
  return lookup;
}

std::vector<std::vector<uint8_t>> ChainOf(
    const std::vector<model::AttestationCertificate>& certificates) {
  std::vector<std::vector<uint8_t>> chain;
  // Copies each certificate's DER, keeping the fetched order.
  for (const auto& certificate : certificates) chain.push_back(certificate.der);
  return chain;
}

}  // namespace

void LookUpHardwareMetadata(model::WindowState& state) {
  model::KeyReport& report = state.report;
  report.hardwareMetadataChecked = true;
  // The flag is set and the old entry cleared before the early return, so without a BLOB the
  // report shows a check with no entry.
  report.hardwareMetadataEntry.reset();
  if (!state.metadata) return;
  const auto& info = report.authenticatorInfo;
  if (info && info->aaguid)
    report.hardwareMetadataEntry = FindByAaguid(*state.metadata, *info->aaguid);
}

void LookUpFido2Metadata(model::WindowState& state) {
  model::FetchReport& fetch = state.report.fido2;
  fetch.metadata.reset();
  if (!state.metadata) return;
  // The attestation vouches for the AAGUID of its own authenticator data; failing that, the
  // certificate's, and failing both, getInfo's.
  std::optional<std::array<uint8_t, 16>> aaguid;
  if (fetch.attestation) aaguid = AaguidOfAuthenticatorData(fetch.attestation->authenticatorData);
  const auto& certificates = fetch.certificates;
  std::optional<size_t> entry;
  // The first available source decides. A later source is not tried when an earlier one finds
  // nothing.
  if (aaguid) {
    entry = FindByAaguid(*state.metadata, *aaguid);
  } else if (!certificates.empty() && certificates[0].fields.aaguid &&
             certificates[0].fields.aaguid->size() == kAaguidExtensionHeader + kAaguidSize) {
    // The extension value must be exactly its header plus the AAGUID. subspan skips the header so
    // only the AAGUID bytes are passed.
    entry = FindByAaguid(
        *state.metadata,
        std::span<const uint8_t>(*certificates[0].fields.aaguid).subspan(kAaguidExtensionHeader));
  } else if (state.report.authenticatorInfo && state.report.authenticatorInfo->aaguid) {
    entry = FindByAaguid(*state.metadata, *state.report.authenticatorInfo->aaguid);
  }
  // LookUp runs even without an entry, so the report records why the chain was not checked.
  fetch.metadata = LookUp(*state.metadata, entry, ChainOf(certificates));
}

void LookUpU2fMetadata(model::WindowState& state) {
  model::FetchReport& fetch = state.report.u2f;
  fetch.metadata.reset();
  if (!state.metadata) return;
  std::optional<size_t> entry;
  if (!fetch.certificates.empty()) {
    entry = FindByKeyIdentifier(*state.metadata,
                                crypto::KeyIdentifier(fetch.certificates[0].fields.publicKey));
  }
  fetch.metadata = LookUp(*state.metadata, entry, ChainOf(fetch.certificates));
}

}  // namespace tolvane::metadata
