#pragma once

#include <QObject>
#include <string>

#include "model/ports.h"
#include "ui/qt/gui_thread_call.h"

namespace tolvane::ui::qt {

// Opens certificate files and web addresses with the desktop's default handler. The logic calls
// from the worker thread; the opening runs on the GUI thread and the caller waits for its
// answer, so a desktop without a handler is reported rather than silently ignored.
class QtShell : public model::Shell {
 public:
  explicit QtShell(QObject* context) : gui_(context) {}

  // Ends a pending open with failure and refuses new ones. Call on the GUI thread.
  void Shutdown() { gui_.Close(); }

  bool Open(const std::string& pathOrAddress) override;

 private:
  GuiThreadCall gui_;
};

}  // namespace tolvane::ui::qt
