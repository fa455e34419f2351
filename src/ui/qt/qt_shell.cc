#include "ui/qt/qt_shell.h"

#include <QDesktopServices>
#include <QMetaObject>
#include <QUrl>

namespace tolvane::ui::qt {

void QtShell::Open(const std::string& pathOrAddress) {
  const QString text =
      QString::fromUtf8(pathOrAddress.data(), static_cast<qsizetype>(pathOrAddress.size()));
  // Addresses carry a scheme; anything else is a file of ours.
  const QUrl url = text.contains(QStringLiteral("://")) ? QUrl(text) : QUrl::fromLocalFile(text);
  QMetaObject::invokeMethod(
      context_, [url] { QDesktopServices::openUrl(url); }, Qt::QueuedConnection);
}

}  // namespace tolvane::ui::qt
