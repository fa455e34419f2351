#include "ui/qt/qt_shell.h"

#include <QDesktopServices>
#include <QUrl>
#include <memory>

namespace tolvane::ui::qt {

bool QtShell::Open(const std::string& pathOrAddress) {
  const QString text =
      QString::fromUtf8(pathOrAddress.data(), static_cast<qsizetype>(pathOrAddress.size()));
  // Addresses carry a scheme; anything else is a file of ours.
  const QUrl url = text.contains(QStringLiteral("://")) ? QUrl(text) : QUrl::fromLocalFile(text);
  auto opened = std::make_shared<bool>(false);
  if (!gui_.Run([url, opened] { *opened = QDesktopServices::openUrl(url); })) return false;
  return *opened;
}

}  // namespace tolvane::ui::qt
