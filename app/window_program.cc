// tolvane-window: the main window. `tolvane` starts it when no command is given, with the same
// arguments, so both programs read one command line.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/text.h"
#include "command_line.h"
#include "exit_codes.h"
#include "metadata_command.h"
#include "option_warnings.h"
#include "port_selection.h"
#include "standard_streams.h"
#include "terminal_prompts.h"
#include "transport/hid_device_list.h"
#include "ui/qt/display_failure.h"
#include "ui/qt/window_main.h"
#include "version.h"
#include "window_commands.h"

namespace tolvane::app {
namespace {

// Qt aborts the process when it finds no display; say so plainly instead. (One that is named but
// cannot be reached is caught as Qt starts.)
bool HaveDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}

int Run(int argc, char** argv) {
  std::string error;
  const auto options = ParseCommandLine(argc, argv, &error);
  if (!options) {
    std::fputs(UsageErrorText(error).c_str(), stderr);
    return kExitUsage;
  }
  PrintOptionWarnings(*options);
  switch (options->command) {
    case Command::kWindow: break;
    case Command::kHelp: WriteText(stdout, UsageOf(options->helpTopic)); return kExitOk;
    case Command::kVersion:
      WriteText(stdout, std::string("tolvane ") + kVersionText + "\n");
      return kExitOk;
    default:
      std::fputs("tolvane-window shows the window only; the commands are tolvane's.\n", stderr);
      return kExitUsage;
  }
  if (!HaveDisplay()) {
    std::fprintf(stderr, "%s\n", ui::qt::CannotOpenDisplayText().c_str());
    return kExitUsage;
  }
  ui::qt::WindowOptions windowOptions;
  windowOptions.screenshotDir = options->screenshotDir;
  windowOptions.displayFailureExitCode = kExitUsage;
  // Screenshots want the metadata rows in their first survey; the window loads it on its worker
  // after the first report is shown (the commands' loadStartMetadata).
  if (!options->screenshotDir.empty()) {
    TerminalPrompts prompts(true, false);
    RunMetadata metadata = LoadRunMetadata(*options, prompts);
    windowOptions.metadata = std::move(metadata.blob);
  }
  transport::HidDeviceList session;
  InstalledPort installed;
  if (!InstallPort(*options, session, &error, &installed)) {
    // The reason may quote a file name or a line of a recording.
    std::fprintf(stderr, "tolvane: %s\n", base::SanitizeUntrustedText(error).c_str());
    return kExitUsage;
  }
  // The menus' recording may replace --record's; whichever runs when the window closes ends here.
  auto recorder = std::make_shared<SessionRecorder>(session, installed, options->recordFile);
  BindWindowCommands(*options, recorder, installed.plain, &windowOptions.commands);
  if (!options->screenshotDir.empty()) windowOptions.commands.loadStartMetadata = nullptr;
  int status = ui::qt::RunWindow(argc, argv, session, windowOptions);
  transport::CloseAllDevices(session);
  std::string path;
  if (recorder->recording() && !recorder->Finish(&path, &error)) {
    std::fprintf(stderr, "tolvane: %s\n", base::SanitizeUntrustedText(error).c_str());
    status = kExitOutputFailed;
  }
  return status;
}

}  // namespace
}  // namespace tolvane::app

int main(int argc, char** argv) {
  if (!tolvane::app::SecureStandardDescriptors()) return tolvane::app::kExitOutputFailed;
  return tolvane::app::FinishOutput(tolvane::app::Run(argc, argv));
}
