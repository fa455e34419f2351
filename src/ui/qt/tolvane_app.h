#pragma once

#include <QApplication>
#include <memory>

#include "ui/qt/window_main.h"

namespace tolvane::ui::qt {

// The application object: sets up Qt, builds the main window with its prompts, shell and
// device monitor, and runs the event loop until the window closes.
class CTolvaneApp {
 public:
  CTolvaneApp(int argc, char** argv, transport::HidDeviceList& session,
              const WindowOptions& options);
  ~CTolvaneApp();

  // Runs the window; the process exit code.
  int InitInstance();

 private:
  int argc_;  // QApplication keeps a reference to it
  transport::HidDeviceList& session_;
  WindowOptions options_;
  std::unique_ptr<QApplication> app_;
};

}  // namespace tolvane::ui::qt
