#include "metadata/metadata_report.h"

#include "crypto/key_identifier.h"
#include "crypto/x509_chain.h"
#include "metadata/aaguid.h"
#include "metadata/blob_verify.h"
#include "metadata/cross_checks.h"
#include "metadata/mds_blob.h"

namespace tolvane::metadata {

namespace {

void AppendRow(model::ReportList& list, const std::string& item, const std::string& value) {
  list.SetCellText(list.AppendRow(item), 1, value);
}

std::string CertificationText(const model::MetadataEntry& entry) {
  const model::StatusReport* latest = LatestStatusReport(entry);
  if (latest == nullptr) return "no status report";
  if (latest->effectiveDate.empty()) return latest->status;
  return latest->status + " (" + latest->effectiveDate + ")";
}

// The time the BLOB was judged at when that time was asked for, else now.
crypto::CertificateTime ChainJudgedAt(const model::MetadataBlob& blob) {
  if (blob.judgedAtGiven) {
    if (const auto at = ParseIsoTime(blob.judgedAt)) return *at;
  }
  return crypto::UtcNow();
}

// Looks up `entry`, verifies `chain` to its roots, writes the two rows and returns what it found.
model::MetadataLookup AppendLookupRows(model::ReportList& list, const model::MetadataBlob& blob,
                                       std::optional<size_t> entry,
                                       const std::vector<std::vector<uint8_t>>& chain) {
  model::MetadataLookup lookup;
  lookup.entry = entry;
  AppendRow(list, " ", " ");
  AppendRow(list, kMetadataRowItem, entry ? blob.entries[*entry].description : kNotListedText);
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
  std::string asOf;
  if (blob.judgedAtGiven) asOf = "judged as of " + DateTimeText(ChainJudgedAt(blob));
  if (lookup.chainTrusted) {
    AppendRow(list, kChainRowItem, asOf.empty() ? "YES" : "YES (" + asOf + ")");
  } else {
    AppendRow(list, kChainRowItem,
              "NO (" + lookup.chainReason + (asOf.empty() ? "" : "; " + asOf) + ")");
  }
  return lookup;
}

// Without a BLOB to use although one was asked for: the row says why.
void AppendNotUsedRow(model::ReportList& list, const model::WindowState& state, bool separator) {
  if (state.metadataNotUsed.empty()) return;
  if (separator) AppendRow(list, " ", " ");
  AppendRow(list, kMetadataRowItem, "not used: " + state.metadataNotUsed);
}

std::vector<std::vector<uint8_t>> ChainOf(
    const std::vector<model::AttestationCertificate>& certificates) {
  std::vector<std::vector<uint8_t>> chain;
  for (const auto& certificate : certificates) chain.push_back(certificate.der);
  return chain;
}

}  // namespace

void AppendHardwareMetadataRows(model::WindowState& state) {
  state.hardwareMetadataEntry.reset();
  if (!state.metadata) return AppendNotUsedRow(state.hardwareList, state, false);
  const auto& info = state.authenticatorInfo;
  if (info && info->aaguid)
    state.hardwareMetadataEntry = FindByAaguid(*state.metadata, *info->aaguid);
  const auto& entry = state.hardwareMetadataEntry;
  AppendRow(state.hardwareList, kMetadataRowItem,
            entry ? state.metadata->entries[*entry].description : kNotListedText);
  if (entry) {
    AppendRow(state.hardwareList, kCertificationRowItem,
              CertificationText(state.metadata->entries[*entry]));
  }
}

void AppendFido2MetadataRows(model::WindowState& state) {
  state.fido2Metadata.reset();
  if (!state.metadata) return AppendNotUsedRow(state.fido2List, state, true);
  // The attestation vouches for the AAGUID of its own authenticator data; failing that, the
  // certificate's, and failing both, getInfo's.
  std::optional<std::array<uint8_t, 16>> aaguid;
  if (state.fido2Attestation) {
    aaguid = AaguidOfAuthenticatorData(state.fido2Attestation->authenticatorData);
  }
  std::optional<size_t> entry;
  if (aaguid) {
    entry = FindByAaguid(*state.metadata, *aaguid);
  } else if (!state.fido2Certificates.empty() && state.fido2Certificates[0].fields.aaguid &&
             state.fido2Certificates[0].fields.aaguid->size() ==
                 kAaguidExtensionHeader + kAaguidSize) {
    entry = FindByAaguid(*state.metadata,
                         std::span<const uint8_t>(*state.fido2Certificates[0].fields.aaguid)
                             .subspan(kAaguidExtensionHeader));
  } else if (state.authenticatorInfo && state.authenticatorInfo->aaguid) {
    entry = FindByAaguid(*state.metadata, *state.authenticatorInfo->aaguid);
  }
  state.fido2Metadata =
      AppendLookupRows(state.fido2List, *state.metadata, entry, ChainOf(state.fido2Certificates));
}

void AppendU2fMetadataRows(model::WindowState& state) {
  state.u2fMetadata.reset();
  if (!state.metadata) return AppendNotUsedRow(state.u2fList, state, true);
  std::optional<size_t> entry;
  if (!state.u2fCertificates.empty()) {
    entry = FindByKeyIdentifier(*state.metadata,
                                crypto::KeyIdentifier(state.u2fCertificates[0].fields.publicKey));
  }
  state.u2fMetadata =
      AppendLookupRows(state.u2fList, *state.metadata, entry, ChainOf(state.u2fCertificates));
}

}  // namespace tolvane::metadata
