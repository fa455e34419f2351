#pragma once

#include <QString>
#include <QStringList>
#include <string>

class QWidget;

namespace tolvane::ui::qt {

// A file name the user chose to save to, with the filter that was selected when they did.
struct SaveTarget {
  QString path;  // empty: cancelled
  QString filter;
};

// Qt's own save dialog (not the desktop's), so every platform and the tests see the same one.
// The first filter is selected; the dialog asks before replacing a file.
SaveTarget AskSaveTarget(QWidget* parent, const QString& title, const QStringList& filters,
                         const QString& suggestedName);

// True when `target` names a file of one of the `extensions` (".json"), or has no extension of
// its own and the filter chosen lists the first of them ("*.json").
bool SaveTargetIs(const SaveTarget& target, const QStringList& extensions);

// Writes all of `bytes` to `path` through a temporary file that replaces it only when every
// byte is on disk; false with the reason in `error` otherwise, and the old file untouched.
bool WriteWholeFile(const QString& path, const std::string& bytes, QString* error);

}  // namespace tolvane::ui::qt
