// The rows of the two certificate lists.

#include "attestation/base64.h"
#include "attestation/cert_export.h"
#include "attestation/certificate_report.h"
#include "base/text.h"
#include "metadata/attestation_verdict.h"
#include "metadata/metadata_report.h"
#include "report/report_rows.h"

namespace tolvane::report {

namespace {

using model::RowRole;
using model::RowTag;

constexpr char kTransportsRowItem[] = "Extentions(1.3.6.1.4.1.45724.2.1.1)";
constexpr char kAaguidRowItem[] = "Extentions(1.3.6.1.4.1.45724.1.1.4)";

std::string TransportsText(const std::vector<uint8_t>& value) {
  std::string text = base::HexUpperSpaced(value);
  // An empty value has no last byte to test, so no names.
  if (!value.empty()) {
    const std::string names = attestation::TransportNames(value.back());
    if (!names.empty()) text += "( " + names + " )";
  }
  return text;
}

// The tips row and, once an attestation was judged, the verdict under it.
void AddHead(RenderedRows& rows, const model::FetchReport& fetch) {
  if (fetch.offered) rows.Add(model::kTipsItem, model::kTipsText, {RowRole::kTips, -1});
  if (fetch.verdict) {
    rows.Add(metadata::kVerdictRowItem, fetch.verdict->text, {RowRole::kVerdict, -1});
  }
}

void AddSeparator(RenderedRows& rows, int certificate) {
  rows.Add(" ", " ", {RowRole::kSeparator, certificate});
}

// After a judged attestation: what the metadata says of the certificates, or why there is none.
void AddMetadataRows(RenderedRows& rows, const model::FetchReport& fetch,
                     const MetadataContext& metadata) {
  if (!fetch.verdict) return;
  if (metadata.blob == nullptr || !fetch.metadata) {
    // Without a BLOB to use although one was asked for: the row says why.
    if (metadata.notUsed.empty()) return;
    AddSeparator(rows, -1);
    rows.Add(metadata::kMetadataRowItem, "not used: " + metadata.notUsed);
    return;
  }
  const model::MetadataLookup& lookup = *fetch.metadata;
  const auto& entries = metadata.blob->entries;
  const bool listed = lookup.entry && *lookup.entry < entries.size();
  AddSeparator(rows, -1);
  rows.Add(metadata::kMetadataRowItem,
           listed ? entries[*lookup.entry].description : metadata::kNotListedText);
  const std::string& asOf = lookup.judgedAsOf;
  if (lookup.chainTrusted) {
    rows.Add(metadata::kChainRowItem, asOf.empty() ? "YES" : "YES (" + asOf + ")");
  } else {
    rows.Add(metadata::kChainRowItem,
             "NO (" + lookup.chainReason + (asOf.empty() ? "" : "; " + asOf) + ")");
  }
}

// The certificate the key presented at `presented`, or -1 when it did not parse.
int ParsedAt(const model::FetchReport& fetch, size_t presented) {
  for (size_t i = 0; i < fetch.certificates.size(); ++i) {
    if (fetch.certificates[i].presentedIndex == presented) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

void AddCertificateRows(RenderedRows& rows, const model::AttestationCertificate& certificate,
                        int index) {
  const crypto::CertificateFields& fields = certificate.fields;
  const RowTag tag{RowRole::kCertificate, index};
  rows.Add("Version", base::Format("V%X", static_cast<unsigned>(fields.version)), tag);
  rows.Add("Serial number", base::HexUpperSpaced(fields.serial), tag);
  rows.Add("User", fields.subject, tag);
  rows.Add("Issuer", fields.issuer, tag);
  rows.Add("Validity period", attestation::ValidityText(fields.notBefore, fields.notAfter), tag);
  rows.Add("Public key", base::HexUpperSpaced(fields.publicKey), tag);
  rows.Add(attestation::kBase64RowItem, attestation::Base64Encode(certificate.der),
           {RowRole::kCertificateBase64, index});
  if (fields.transports) rows.Add(kTransportsRowItem, TransportsText(*fields.transports), tag);
  if (fields.aaguid) rows.Add(kAaguidRowItem, base::HexUpperSpaced(*fields.aaguid), tag);
  if (certificate.signatureValid) {
    rows.Add("Verify Result", *certificate.signatureValid ? "YES" : "NO", tag);
  }
}

RenderedRows Fido2Rows(const model::FetchReport& fetch, const MetadataContext& metadata) {
  RenderedRows rows;
  AddHead(rows, fetch);
  for (size_t i = 0; i < fetch.presented.size(); ++i) {
    // A certificate that did not parse keeps its separator: the user sees where it stood.
    const int parsed = ParsedAt(fetch, i);
    AddSeparator(rows, parsed);
    if (parsed >= 0) AddCertificateRows(rows, fetch.certificates[parsed], parsed);
  }
  AddMetadataRows(rows, fetch, metadata);
  return rows;
}

RenderedRows U2fRows(const model::FetchReport& fetch, const MetadataContext& metadata) {
  RenderedRows rows;
  AddHead(rows, fetch);
  // The tips' blank row stands where a FIDO2 block has its separator.
  if (fetch.offered) AddSeparator(rows, fetch.certificates.empty() ? -1 : 0);
  for (size_t i = 0; i < fetch.certificates.size(); ++i) {
    AddCertificateRows(rows, fetch.certificates[i], static_cast<int>(i));
  }
  AddMetadataRows(rows, fetch, metadata);
  return rows;
}

}  // namespace tolvane::report
