#pragma once

#include <QDialog>

#include "base/secure_buffer.h"

class QLineEdit;

namespace tolvane::ui::qt {

// The modal PIN entry. It only collects the text: on OK the typed PIN moves out of the widget
// into `PinText` (UTF-8) and the field is wiped; on Cancel `PinText` is left empty.
class CDialogPIN : public QDialog {
  Q_OBJECT

 public:
  explicit CDialogPIN(QWidget* parent = nullptr);
  ~CDialogPIN() override;

  base::SecureBuffer& PinText() { return pinText_; }
  QLineEdit* PinEdit() const { return pinEdit_; }

  void accept() override;
  void reject() override;

 private:
  // Overwrites the edit's text storage before clearing it, so the PIN does not linger in the
  // heap after the dialog has gone.
  void WipeEdit();

  QLineEdit* pinEdit_;
  base::SecureBuffer pinText_;
};

}  // namespace tolvane::ui::qt
