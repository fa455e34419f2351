/*
 * Each prompt wraps a message box or the PIN dialog in a GuiThreadCall, so the box runs on the GUI
 * thread while the worker waits. Answers come back through shared state that the lambda writes.
 * When the call is closed before the box runs, that state keeps its default, which is the negative
 * answer.
 */
#include "ui/qt/qt_prompts.h"

#include <QMessageBox>
#include <memory>

#include "ui/qt/dialog_pin.h"
#include "ui/qt/window_caption.h"

namespace tolvane::ui::qt {
namespace {

int ShowBox(QWidget* owner, QMessageBox::Icon icon, const std::string& text,
            QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, WindowCaption(),
                  QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), buttons,
                  owner);
  // exec runs a nested event loop and returns the standard button that was pressed.
  return box.exec();
}

}  // namespace

QtPrompts::QtPrompts(QObject* context) : gui_(context) {}

void QtPrompts::ShowError(const std::string& text) {
  gui_.Run([this, text] { ShowBox(owner_, QMessageBox::Critical, text, QMessageBox::Ok); });
}

void QtPrompts::ShowWarning(const std::string& text) {
  gui_.Run([this, text] { ShowBox(owner_, QMessageBox::Warning, text, QMessageBox::Ok); });
}

bool QtPrompts::AskOkCancel(const std::string& text) {
  auto ok = std::make_shared<bool>(false);
  gui_.Run([this, text, ok] {
    *ok = ShowBox(owner_, QMessageBox::Warning, text, QMessageBox::Ok | QMessageBox::Cancel) ==
          QMessageBox::Ok;
  });
  return *ok;
}

bool QtPrompts::AskPin(base::SecureBuffer* pin) {
  struct Answer {
    bool ok = false;
    base::SecureBuffer pin;
  };
  auto answer = std::make_shared<Answer>();
  gui_.Run([this, answer] {
    CDialogPIN dialog(owner_);
    answer->ok = dialog.exec() == QDialog::Accepted;
    if (answer->ok) answer->pin = std::move(dialog.PinText());
  });
  if (pin != nullptr) {
    if (answer->ok) {
      *pin = std::move(answer->pin);
    } else {
      // On cancel or a closed gate, the caller's buffer is wiped rather than left holding an
      // earlier PIN.
      pin->Wipe();
    }
  }
  return answer->ok;
}

}  // namespace tolvane::ui::qt
