#pragma once

#include <QObject>
#include <string>

#include "model/ports.h"

namespace tolvane::ui::qt {

// Opens certificate files and web addresses with the desktop's default handler. The logic calls
// from the worker thread; the opening is posted to the GUI thread and not waited for.
class QtShell : public model::Shell {
 public:
  explicit QtShell(QObject* context) : context_(context) {}

  void Open(const std::string& pathOrAddress) override;

 private:
  QObject* context_;
};

}  // namespace tolvane::ui::qt
