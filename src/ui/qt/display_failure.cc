#include "ui/qt/display_failure.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "base/text.h"

namespace tolvane::ui::qt {

namespace {

// The guard's state: Qt's handler is a plain function, and one QApplication starts per process.
std::mutex heldMutex;
std::vector<QString> heldMessages;
int failureExitCode = 0;
QtMessageHandler previousHandler = nullptr;

void HoldOrFail(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    // Qt would abort next; what it held back until now only explains its own failure.
    std::fprintf(stderr, "%s\n", CannotOpenDisplayText().c_str());
    std::fflush(stderr);
    std::_Exit(failureExitCode);
  }
  const std::lock_guard<std::mutex> lock(heldMutex);
  heldMessages.push_back(qFormatLogMessage(type, context, message));
}

}  // namespace

std::string CannotOpenDisplayText() {
  // The display Qt was pointed at: X11's, else Wayland's.
  std::string name;
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') {
      name = value;
      break;
    }
  }
  if (name.empty()) {
    return "tolvane: cannot open a display (none is set); run 'tolvane report' for the text "
           "report";
  }
  // The name comes from the environment: escaped, so it cannot drive the terminal.
  return "tolvane: cannot open the display '" + base::SanitizeUntrustedText(name) +
         "'; run 'tolvane report' for the text report";
}

PlatformStartGuard::PlatformStartGuard(int exitCode) {
  {
    const std::lock_guard<std::mutex> lock(heldMutex);
    heldMessages.clear();
    failureExitCode = exitCode;
  }
  previousHandler = qInstallMessageHandler(&HoldOrFail);
}

PlatformStartGuard::~PlatformStartGuard() {
  qInstallMessageHandler(previousHandler);
  std::vector<QString> held;
  {
    const std::lock_guard<std::mutex> lock(heldMutex);
    held.swap(heldMessages);
  }
  for (const QString& text : held) std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

}  // namespace tolvane::ui::qt
