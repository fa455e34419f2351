#pragma once

#include <string>
#include <vector>

#include "ctap/authenticator_info.h"
#include "model/key_report.h"
#include "model/metadata_values.h"
#include "model/report_list.h"
#include "model/window_state.h"

namespace tolvane::report {

// Rows with their roles, built in full before they replace a list's rows in one change.
class RenderedRows {
 public:
  void Add(std::string caption, std::string value, model::RowTag tag = {});
  void AddCells(model::ReportList::Row cells, model::RowTag tag = {});

  const std::vector<model::ReportList::Row>& rows() const { return rows_; }
  const std::vector<model::RowTag>& tags() const { return tags_; }
  // Replaces the rows of `list` with these, as one change.
  void Into(model::ReportList& list) &&;

 private:
  std::vector<model::ReportList::Row> rows_;
  std::vector<model::RowTag> tags_;
};

// The metadata the lists are rendered against: the loaded BLOB (none: nothing was loaded) and
// why there is none although some was asked for.
struct MetadataContext {
  const model::MetadataBlob* blob = nullptr;
  const std::string& notUsed;
};

// The rows of each list, from the report alone.
//
// Hardware info: the key's identity, the maker's applets, authenticatorGetInfo (its AAGUID row a
// link), and the metadata rows once the key was looked up.
RenderedRows HardwareRows(const model::KeyReport& report, const MetadataContext& metadata);
// Security Key info: one row per configuration item, then a row for each further line of its
// meaning.
RenderedRows KeyInfoRows(const std::vector<model::ConfigurationItem>& items);
// FIDO2 Certification: the tips, the verdict, a separator and the block of each certificate the
// key presented (the separator alone for one that did not parse), then the metadata rows.
RenderedRows Fido2Rows(const model::FetchReport& fetch, const MetadataContext& metadata);
// U2F Certification: the tips, the verdict, a blank row, the certificate's block, the metadata
// rows.
RenderedRows U2fRows(const model::FetchReport& fetch, const MetadataContext& metadata);

// The authenticatorGetInfo rows of a parsed answer: the versions row always, every other row only
// when its member has something to show.
RenderedRows AuthenticatorInfoRows(const ctap::AuthenticatorInfo& info);
// Cuts "options: ..." into rows of the hardware list: at single spaces, continuation rows
// indented by 13 spaces, a row closed when the next piece would bring it to 96 characters.
std::vector<std::string> SplitOptionsText(const std::string& text);
// The rows of one certificate's block after its separator: "Version" to "Base64 encode", the
// transports and AAGUID extensions when present, and "Verify Result" when it signed.
void AddCertificateRows(RenderedRows& rows, const model::AttestationCertificate& certificate,
                        int index);

// Writes the lists of `state` from its report: every list, or the one with `listId`.
void RenderLists(model::WindowState& state);
void RenderList(model::WindowState& state, int listId);

}  // namespace tolvane::report
