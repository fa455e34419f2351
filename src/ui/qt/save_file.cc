/*
 * Asks for a save path with Qt's own file dialog, decides a file type from the path's extension or
 * the chosen filter, and writes files in one step.
 */
#include "ui/qt/save_file.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

namespace tolvane::ui::qt {

SaveTarget AskSaveTarget(QWidget* parent, const QString& title, const QStringList& filters,
                         const QString& suggestedName) {
  QFileDialog dialog(parent, title);
  dialog.setObjectName(QStringLiteral("saveDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(filters);
  dialog.selectFile(suggestedName);
  // A cancelled dialog, or one that returns no file, gives an empty target.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return {dialog.selectedFiles().constFirst(), dialog.selectedNameFilter()};
}

bool SaveTargetIs(const SaveTarget& target, const QStringList& extensions) {
  const QString suffix = QFileInfo(target.path).suffix().toLower();
  if (!suffix.isEmpty()) {
    for (const QString& extension : extensions) {
      // Extensions carry their dot, and the suffix is lowercased first, so "cert.DER" matches
      // ".der".
      if (QStringLiteral(".") + suffix == extension) return true;
    }
    return false;
  }
  // With no suffix in the path, the chosen filter decides: the first extension ".pem" matches a
  // filter containing "*.pem".
  return !extensions.isEmpty() && target.filter.contains(QStringLiteral("*") + extensions.first());
}

bool WriteWholeFile(const QString& path, const std::string& bytes, QString* error) {
  QSaveFile file(path);
  const auto size = static_cast<qint64>(bytes.size());
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), size) != size ||
      !file.commit()) {
    if (error != nullptr) *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace tolvane::ui::qt
