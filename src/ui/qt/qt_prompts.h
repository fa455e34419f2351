#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

#include "model/ports.h"
#include "ui/qt/gui_thread_call.h"

namespace tolvane::ui::qt {

// Message boxes and the PIN dialog for the logic, which calls from the worker thread: each box
// is shown on the GUI thread, captioned "Tolvane", and the caller waits for the answer.
class QtPrompts : public model::Prompts {
 public:
  // `context` lives on the GUI thread (the application object will do).
  explicit QtPrompts(QObject* context);

  // The window that owns the boxes; none until the main window exists.
  void SetOwner(QWidget* owner) { owner_ = owner; }
  // Ends every pending question with its negative answer and refuses new ones.
  void Shutdown() { gui_.Close(); }

  void ShowError(const std::string& text) override;
  void ShowWarning(const std::string& text) override;
  bool AskOkCancel(const std::string& text) override;
  bool AskPin(base::SecureBuffer* pin) override;

 private:
  GuiThreadCall gui_;
  QPointer<QWidget> owner_;
};

}  // namespace tolvane::ui::qt
