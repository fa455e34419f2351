#include "ui/qt/metadata_icons.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSignalSpy>
#include <memory>

#include "attestation/base64.h"
#include "metadata/base64url.h"
#include "metadata/mds_blob.h"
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
  // The entries' icons stay in the payload's text until one is shown: the first a real PNG, the
  // second the PNG signature cut short.
  const std::vector<uint8_t> png = Png();
  const std::string payload =
      R"({"no":1,"entries":[{"metadataStatement":{"icon":"data:image/png;base64,)" +
      attestation::Base64Encode(png) +
      R"("}},{"metadataStatement":{"icon":"data:image/png;base64,iVBORwECAw=="}},{}]})";
  const std::string encoded = metadata::Base64UrlEncode({payload.begin(), payload.end()});
  std::string why;
  auto parsed = metadata::ParseEncodedPayload(encoded, &why);
  ASSERT_TRUE(parsed) << why;
  auto blob = std::make_shared<model::MetadataBlob>(std::move(*parsed));
  blob->text = std::make_shared<const std::string>(encoded);
  blob->payloadSize = encoded.size();
  state.metadata = blob;
  state.report.hardwareMetadataEntry = 0;
  state.report.fido2.metadata = model::MetadataLookup{1, true, "", ""};
  state.report.u2f.metadata = model::MetadataLookup{2, false, "no chain", ""};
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

// The icons are shown again after every job the window runs; what is already shown must not
// redraw the list (a redraw of every row after each job, even with no metadata at all).
TEST(MetadataIcons, ShowingWhatIsShownRedrawsNothing) {
  qt_test::App();
  test_support::FakePorts ports;
  model::WindowState state(ports.prompts, ports.shell, ports.clock);
  state.hardwareList.AppendRow("Device name", "Key");
  state.hardwareList.AppendRow("Metadata", "Model");
  ReportModel model(state.hardwareList);
  model.Refresh();
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::blue);
  const QIcon icon(QPixmap::fromImage(image));
  const QString caption = QStringLiteral("Metadata");

  struct Step {
    const char* what;
    QString caption;
    QIcon icon;
    bool redraws;
  };
  const Step steps[] = {
      {"no icon, none before", caption, QIcon(), false},
      {"an icon", caption, icon, true},
      {"the same icon again", caption, icon, false},
      {"the same icon on other rows", QStringLiteral("Device name"), icon, true},
      {"no icon", caption, QIcon(), true},
      {"no icon again, other rows", QStringLiteral("Device name"), QIcon(), false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.SetValueIcon(step.caption, step.icon);
    EXPECT_EQ(changed.count(), step.redraws ? 1 : 0);
  }
}

}  // namespace
}  // namespace tolvane::ui::qt
