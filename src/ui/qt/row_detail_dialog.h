#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;

namespace tolvane::ui::qt {

// One list row in full, read-only: the text can be selected and copied, never edited. Long
// values without spaces (Base64, hex) wrap anywhere rather than run off the side.
class RowDetailDialog : public QDialog {
  Q_OBJECT

 public:
  RowDetailDialog(const QString& caption, const QString& text, QWidget* parent = nullptr);

  QPlainTextEdit* textBox() const { return text_; }

 private:
  QPlainTextEdit* text_;
};

}  // namespace tolvane::ui::qt
