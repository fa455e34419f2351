/*
 * Copies the PNG icons of the metadata entries a report names out of the window state, then hands
 * them, decoded, to each list's table model. Collecting reads the state's metadata BLOB; showing
 * works only from the copied bytes, so the two steps need not run on the same thread.
 */
#include "ui/qt/metadata_icons.h"

#include <QIcon>
#include <QPixmap>

#include "metadata/mds_blob.h"
#include "metadata/metadata_report.h"
#include "model/report_list.h"
#include "ui/qt/report_model.h"

namespace tolvane::ui::qt {

namespace {

std::vector<uint8_t> IconOf(const model::MetadataBlob& blob, std::optional<size_t> entry) {
  // A missing entry, or an index past the BLOB's entries, yields empty bytes, which later show as
  // no icon.
  if (!entry || *entry >= blob.entries.size()) return {};
  // Decoded from the BLOB's text only now: the other entries' icons stay there unread.
  return metadata::ReadIcon(blob, blob.entries[*entry]);
}

std::optional<size_t> EntryOf(const std::optional<model::MetadataLookup>& lookup) {
  return lookup ? lookup->entry : std::nullopt;
}

// A PNG that does not decode shows no icon; the row says what it says either way.
QIcon IconFromPng(const std::vector<uint8_t>& png) {
  QPixmap pixmap;
  if (png.empty() ||
      !pixmap.loadFromData(png.data(), static_cast<unsigned int>(png.size()), "PNG")) {
    return {};
  }
  return QIcon(pixmap);
}

}  // namespace

MetadataIcons CollectMetadataIcons(const model::WindowState& state) {
  MetadataIcons icons;
  // Without a metadata BLOB all three icons stay empty.
  if (!state.metadata) return icons;
  icons.hardware = IconOf(*state.metadata, state.report.hardwareMetadataEntry);
  icons.fido2 = IconOf(*state.metadata, EntryOf(state.report.fido2.metadata));
  icons.u2f = IconOf(*state.metadata, EntryOf(state.report.u2f.metadata));
  return icons;
}

void ShowMetadataIcons(const MetadataIcons& icons,
                       const std::function<ReportModel*(int listId)>& modelOf) {
  const QString caption = QString::fromUtf8(metadata::kMetadataRowItem);
  const std::pair<int, const std::vector<uint8_t>*> lists[] = {
      {model::kHardwareListId, &icons.hardware},
      {model::kFido2ListId, &icons.fido2},
      {model::kU2fListId, &icons.u2f},
  };
  for (const auto& [listId, png] : lists) {
    // A list id without a model is skipped. An empty or undecodable PNG still reaches the model as
    // a null icon, which clears any earlier one.
    if (ReportModel* model = modelOf(listId)) model->SetValueIcon(caption, IconFromPng(*png));
  }
}

}  // namespace tolvane::ui::qt
