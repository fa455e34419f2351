#include "ui/qt/tolvane_app.h"

#include "tolvane_version.h"
#include "ui/qt/app_icon.h"
#include "ui/qt/display_failure.h"
#include "ui/qt/qt_prompts.h"
#include "ui/qt/qt_shell.h"
#include "ui/qt/screenshot_session.h"
#include "ui/qt/tolvane_dlg.h"
#include "ui/qt/udev_monitor.h"
#include "ui/window_logic.h"

namespace tolvane::ui::qt {

CTolvaneApp::CTolvaneApp(int argc, char** argv, transport::HidDeviceList& session,
                         const WindowOptions& options)
    : argc_(argc), session_(session), options_(options) {
  // Screenshots need no display; a platform given by the user still wins.
  if (!options_.screenshotDir.empty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  {
    // A display that cannot be reached ends here with one line, not in Qt's abort.
    const PlatformStartGuard guard(options_.displayFailureExitCode);
    app_ = std::make_unique<QApplication>(argc_, argv);
  }
  QApplication::setApplicationName(QStringLiteral("Tolvane"));
  QApplication::setApplicationVersion(QStringLiteral(TOLVANE_VERSION_TEXT));
}

CTolvaneApp::~CTolvaneApp() = default;

int CTolvaneApp::InitInstance() {
  QtPrompts qtPrompts(app_.get());
  QtShell qtShell(app_.get());
  model::SystemClock clock;

  if (!options_.screenshotDir.empty()) {
    ScreenshotSession shots(options_.screenshotDir);
    WindowLogic logic(session_, shots.prompts(), shots.shell(), clock);
    logic.SetMetadata(options_.metadata);
    CTolvaneDlg window(logic, nullptr);
    window.SetCommands(options_.commands);
    window.SetMetadataUpdate(options_.metadataUpdate);
    shots.Start(&window);
    window.show();
    SetAppIconAfterFirstFrame(&window);
    const int code = QApplication::exec();
    window.Shutdown();
    return code;
  }

  WindowLogic logic(session_, qtPrompts, qtShell, clock);
  logic.SetMetadata(options_.metadata);
  UdevMonitor monitor;
  // Without udev (a container without udevd) the window runs without hot-plug, silently.
  monitor.Start();
  CTolvaneDlg window(logic, &monitor);
  window.SetCommands(options_.commands);
  window.SetMetadataUpdate(options_.metadataUpdate);
  qtPrompts.SetOwner(&window);
  window.show();
  SetAppIconAfterFirstFrame(&window);
  const int code = QApplication::exec();
  // Questions still pending on the worker get their negative answer, then the worker ends.
  qtPrompts.Shutdown();
  qtShell.Shutdown();
  window.Shutdown();
  return code;
}

}  // namespace tolvane::ui::qt
