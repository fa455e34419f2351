/*
 * Constructs the application on the session and options and returns InitInstance's result as the
 * process exit code.
 */
#include "ui/qt/window_main.h"

#include "ui/qt/tolvane_app.h"

namespace tolvane::ui::qt {

int RunWindow(int argc, char** argv, transport::HidDeviceList& session,
              const WindowOptions& options) {
  CTolvaneApp app(argc, argv, session, options);
  return app.InitInstance();
}

}  // namespace tolvane::ui::qt
