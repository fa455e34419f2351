#include "ui/qt/metadata_icons.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QIcon>
#include <QImage>
#include <memory>

#include "qt/qt_test_support.h"
#include "support/fake_ports.h"
#include "ui/qt/report_model.h"

namespace tolvane::ui::qt {
namespace {

std::vector<uint8_t> Png() {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::blue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return {bytes.begin(), bytes.end()};
}

bool HasIcon(const ReportModel& model, int row, int column) {
  return !model.index(row, column).data(Qt::DecorationRole).value<QIcon>().isNull();
}

// The window puts an entry's icon beside the "Metadata" row of each list that names an entry,
// and shows none for an entry without one or an icon that does not decode.
TEST(MetadataIcons, GoBesideTheMetadataRowOfTheListsThatNameAnEntry) {
  qt_test::App();
  test_support::FakePorts ports;
  model::WindowState state(ports.prompts, ports.shell, ports.clock);
  auto blob = std::make_shared<model::MetadataBlob>();
  blob->entries.resize(3);
  blob->entries[0].iconPng = Png();
  blob->entries[1].iconPng = {0x89, 'P', 'N', 'G', 1, 2, 3};  // the signature, then nothing
  state.metadata = blob;
  state.hardwareMetadataEntry = 0;
  state.fido2Metadata = model::MetadataLookup{1, true, ""};
  state.u2fMetadata = model::MetadataLookup{2, false, "no chain"};
  for (model::ReportList* list : {&state.hardwareList, &state.fido2List, &state.u2fList}) {
    list->AppendRow("Device name", "Key");
    list->AppendRow("Metadata", "Model");
  }
  ReportModel hardware(state.hardwareList);
  ReportModel fido2(state.fido2List);
  ReportModel u2f(state.u2fList);
  for (ReportModel* model : {&hardware, &fido2, &u2f}) model->Refresh();

  ShowMetadataIcons(CollectMetadataIcons(state), [&](int listId) -> ReportModel* {
    if (listId == model::kHardwareListId) return &hardware;
    if (listId == model::kFido2ListId) return &fido2;
    if (listId == model::kU2fListId) return &u2f;
    return nullptr;
  });

  EXPECT_TRUE(HasIcon(hardware, 1, 1));
  EXPECT_FALSE(HasIcon(hardware, 1, 0));
  EXPECT_FALSE(HasIcon(hardware, 0, 1));
  EXPECT_FALSE(HasIcon(fido2, 1, 1));
  EXPECT_FALSE(HasIcon(u2f, 1, 1));

  // Metadata unloaded: the icon goes.
  state.metadata.reset();
  ShowMetadataIcons(CollectMetadataIcons(state), [&](int listId) {
    return listId == model::kHardwareListId ? &hardware : nullptr;
  });
  EXPECT_FALSE(HasIcon(hardware, 1, 1));
}

}  // namespace
}  // namespace tolvane::ui::qt
