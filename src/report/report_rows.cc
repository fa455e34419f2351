/*
 * Turns the report held in a WindowState into the rows of its four lists. Each *Rows function
 * builds a complete RenderedRows that keeps one tag per row, and RenderList moves it into the
 * matching list with Into, so a list's rows are replaced in one step. Hardware rows combine the
 * surveyed key's identity, the maker's applets, the authenticatorGetInfo rows and the metadata
 * rows. The metadata context borrows the state's loaded BLOB and its not-used reason.
 */
#include "report/report_rows.h"

#include <array>
#include <string_view>

#include "base/text.h"
#include "metadata/mds_blob.h"
#include "metadata/metadata_report.h"
#include "survey/device_survey.h"

namespace tolvane::report {

namespace {

using model::RowRole;

// How a vendor applet of the survey is shown: its caption, and the value shown instead of its
// version (an applet without one).
struct AppletRow {
  std::string_view name;
  const char* caption;
  const char* fixedValue;
};

// This table only maps each known applet name to its caption. The rows follow the order of the
// survey's applets, not this table. "ndef" shows "yes" in place of its version.
constexpr std::array<AppletRow, 8> kAppletRows = {{
    {"identify", "IDentify", nullptr},
    {"fingerprintModule", "Fingerprint Module Version", nullptr},
    {"winHello", "Win Hello Version", nullptr},
    {"otp", "OTP Version", nullptr},
    {"piv", "PIV Version", nullptr},
    {"gids", "GIDS", nullptr},
    {"ndef", "NDEF", "yes"},
    {"u2f", "U2F Version", nullptr},
}};

// The rows of the maker's applets that answered; a blank row parts the identity applets from
// the others.
void AddAppletRows(RenderedRows& rows, const std::vector<model::VendorApplet>& applets) {
  for (const model::VendorApplet& applet : applets) {
    for (const AppletRow& shown : kAppletRows) {
      if (shown.name != applet.name) continue;
      // An applet without a version gets no row, even one that has a fixed value.
      if (applet.version) {
        rows.Add(shown.caption, shown.fixedValue != nullptr ? shown.fixedValue : *applet.version);
      }
    }
    // The blank row follows fingerprintModule whether or not it had a version, and it is absent
    // when the survey holds no such applet.
    if (applet.name == "fingerprintModule") rows.Add("    ", "");
  }
}

std::string CertificationText(const model::MetadataEntry& entry) {
  const model::StatusReport* latest = metadata::LatestStatusReport(entry);
  if (latest == nullptr) return "no status report";
  // A status report without an effective date shows its status alone; status S with date D shows
  // "S (D)".
  if (latest->effectiveDate.empty()) return latest->status;
  return latest->status + " (" + latest->effectiveDate + ")";
}

void AddHardwareMetadataRows(RenderedRows& rows, const model::KeyReport& report,
                             const MetadataContext& metadata) {
  if (metadata.blob == nullptr) {
    // Without a BLOB to use although one was asked for: the row says why.
    if (!metadata.notUsed.empty()) {
      rows.Add(metadata::kMetadataRowItem, "not used: " + metadata.notUsed);
    }
    return;
  }
  const auto& entry = report.hardwareMetadataEntry;
  const auto& entries = metadata.blob->entries;
  // The entry counts as listed only when its index is set and falls within the BLOB's entries. Any
  // other index shows kNotListedText and no certification row.
  const bool listed = entry && *entry < entries.size();
  rows.Add(metadata::kMetadataRowItem,
           listed ? entries[*entry].description : metadata::kNotListedText);
  if (listed) rows.Add(metadata::kCertificationRowItem, CertificationText(entries[*entry]));
}

MetadataContext ContextOf(const model::WindowState& state) {
  // The context holds a reference to state.metadataNotUsed, so it must not outlive `state`.
  return {state.metadata.get(), state.metadataNotUsed};
}

}  // namespace

void RenderedRows::Add(std::string caption, std::string value, model::RowTag tag) {
  AddCells({std::move(caption), std::move(value)}, tag);
}

void RenderedRows::AddCells(model::ReportList::Row cells, model::RowTag tag) {
  // rows_ and tags_ grow together here, so tags_[i] is the tag of rows_[i]; HardwareRows relies on
  // this when it copies the info rows.
  rows_.push_back(std::move(cells));
  tags_.push_back(tag);
}

// Can be called only on an rvalue, because it moves both vectors into the list and leaves this
// object moved from.
void RenderedRows::Into(model::ReportList& list) && {
  list.Assign(std::move(rows_), std::move(tags_));
}

RenderedRows HardwareRows(const model::KeyReport& report, const MetadataContext& metadata) {
  RenderedRows rows;
  // Without a surveyed key the list is empty, and the metadata rows are left out as well.
  if (!report.surveyedKey) return rows;
  const model::SurveyedKey& key = *report.surveyedKey;
  rows.Add("Device name", key.productName);
  rows.Add("VID", base::Format("%04X", key.vendorId));
  rows.Add("PID", base::Format("%04X", key.productId));
  rows.Add("Firmware Version", key.firmwareVersion);
  if (report.makersKey) AddAppletRows(rows, report.vendorApplets);
  if (report.authenticatorInfo) {
    RenderedRows info = AuthenticatorInfoRows(*report.authenticatorInfo);
    // The info rows are copied with their tags, so the AAGUID row keeps its kLink role in this
    // list.
    for (size_t i = 0; i < info.rows().size(); ++i) rows.AddCells(info.rows()[i], info.tags()[i]);
  }
  // For a key that is not the maker's, this note stands after the info rows, where the applet rows
  // would otherwise be.
  if (!report.makersKey) {
    rows.Add(survey::kMakerSpecificRowsCaption, survey::kMakerSpecificRowsSkipped);
  }
  if (report.hardwareMetadataChecked) AddHardwareMetadataRows(rows, report, metadata);
  return rows;
}

RenderedRows KeyInfoRows(const std::vector<model::ConfigurationItem>& items) {
  RenderedRows rows;
  for (const model::ConfigurationItem& item : items) {
    // Tag, Length, Value, Tag Definition, Value Definition.
    rows.AddCells({base::Format("%02X", item.tag), base::Format("%02X", item.length),
                   base::HexUpperSpaced(item.value), item.name,
                   item.decoded.empty() ? std::string() : item.decoded[0]});
    // An item's first decoded line shares the item's row, and each further line gets a row of its
    // own with blank cells. An item with three decoded lines gives three rows.
    for (size_t i = 1; i < item.decoded.size(); ++i) {
      rows.AddCells({" ", "", "", "", item.decoded[i]});
    }
  }
  return rows;
}

void RenderList(model::WindowState& state, int listId) {
  switch (listId) {
    case model::kHardwareListId:
      HardwareRows(state.report, ContextOf(state)).Into(state.hardwareList);
      break;
    case model::kFido2ListId:
      Fido2Rows(state.report.fido2, ContextOf(state)).Into(state.fido2List);
      break;
    case model::kU2fListId: U2fRows(state.report.u2f, ContextOf(state)).Into(state.u2fList); break;
    case model::kKeyInfoListId:
      KeyInfoRows(state.report.configuration).Into(state.keyInfoList);
      break;
    // An unknown id leaves every list unchanged.
    default: break;
  }
}

void RenderLists(model::WindowState& state) {
  // Each list is rendered independently, in the order hardware, FIDO2, U2F, key info.
  for (const int id :
       {model::kHardwareListId, model::kFido2ListId, model::kU2fListId, model::kKeyInfoListId}) {
    RenderList(state, id);
  }
}

}  // namespace tolvane::report
