// tolvane-window.exe: the native Windows window. It reads the same command line as the other
// window program; --self-test drives the window on the demo key and reports what it found.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "base/wide_text.h"
#include "command_line.h"
#include "exit_codes.h"
#include "metadata_command.h"
#include "port_selection.h"
#include "self_test.h"
#include "transport/hid_device_list.h"
#include "ui/win32/gui_anchor.h"
#include "ui/win32/main_window.h"
#include "ui/win32/win32_api.h"
#include "ui/win32/win32_prompts.h"
#include "ui/win32/win32_shell.h"
#include "ui/window_logic.h"
#include "version.h"

namespace tolvane::app {
namespace {

constexpr char kSelfTestOption[] = "--self-test";
// The PIN the demo key is made with.
constexpr char kDemoPin[] = "123456";

// A program of the GUI subsystem has no console: messages to the user go in boxes.
void Tell(const std::string& text, UINT icon) {
  MessageBoxW(nullptr, base::Utf8ToWide(text).c_str(), L"Tolvane", MB_OK | icon);
}

// Standard output for the self-test's lines: the one it was given (a pipe, a file, wine's
// terminal), or the console of the program that started it.
class Output {
 public:
  Output() {
    handle_ = GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) {
      if (AttachConsole(ATTACH_PARENT_PROCESS)) handle_ = GetStdHandle(STD_OUTPUT_HANDLE);
    }
  }
  void Line(const std::string& text) {
    const std::string line = text + "\n";
    DWORD written = 0;
    if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE ||
        !WriteFile(handle_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
        written != line.size()) {
      failed_ = true;
    }
  }
  bool failed() const { return failed_; }

 private:
  HANDLE handle_ = nullptr;
  bool failed_ = false;
};

// The command line as UTF-8, the program's name first.
std::vector<std::string> Arguments() {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 0; wide != nullptr && i < count; ++i) {
    arguments.push_back(base::WideToUtf8(wide[i]));
  }
  if (wide != nullptr) LocalFree(wide);
  return arguments;
}

int RunMessageLoop(HWND window, HACCEL accelerators) {
  MSG message{};
  BOOL got = FALSE;
  while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
    if (got == -1) return kExitKeyFailed;
    if (accelerators != nullptr && TranslateAcceleratorW(window, accelerators, &message)) {
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return kExitOk;
}

// The command line as the window runs it, --self-test taken out.
struct StartRequest {
  Options options;
  bool selfTest = false;
};

// The exit status of a command line this program does not open the window for, after saying
// in a box what there is to say; nullopt for the window.
std::optional<int> ExitWithoutWindow(const Options& options, bool selfTest) {
  switch (options.command) {
    case Command::kWindow: break;
    case Command::kHelp: Tell(UsageOf(options.helpTopic), MB_ICONINFORMATION); return kExitOk;
    case Command::kVersion:
      Tell(std::string("tolvane ") + kVersionText, MB_ICONINFORMATION);
      return kExitOk;
    default:
      Tell("tolvane-window shows the window only; the commands are tolvane's.", MB_ICONERROR);
      return kExitUsage;
  }
  // The self-test knows the demo key's answers and PIN, and nothing else.
  if (selfTest && (options.udpHost || !options.replayFile.empty())) {
    Tell("--self-test runs on the demo key only.", MB_ICONERROR);
    return kExitUsage;
  }
  if (!selfTest && !options.screenshotDir.empty()) {
    Tell("--screenshots goes with --self-test here.", MB_ICONERROR);
    return kExitUsage;
  }
  return std::nullopt;
}

// The command line read; nullopt when the program ends here, with `*status` its exit status.
std::optional<StartRequest> ReadCommandLine(int* status) {
  std::vector<std::string> arguments = Arguments();
  StartRequest request;
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    if (argument == kSelfTestOption) {
      request.selfTest = true;
      continue;
    }
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  std::string error;
  auto options = ParseCommandLine(static_cast<int>(argv.size() - 1), argv.data(), &error);
  if (!options) {
    Tell(UsageErrorText(error), MB_ICONERROR);
    *status = kExitUsage;
    return std::nullopt;
  }
  if (const std::optional<int> exit = ExitWithoutWindow(*options, request.selfTest)) {
    *status = *exit;
    return std::nullopt;
  }
  if (request.selfTest) options->demo = true;
  request.options = std::move(*options);
  return request;
}

// What the window and its logic need of the program.
struct WindowPorts {
  ui::win32::GuiAnchor& anchor;
  ui::win32::Win32Prompts& prompts;
  ui::win32::Win32Shell& shell;
};

// The window on `session` until it closes, driven by the self-test when asked for; the exit
// status.
int ShowWindowOn(transport::HidDeviceList& session, const StartRequest& request,
                 RunMetadata metadata, WindowPorts ports, HINSTANCE instance, int showCommand) {
  model::SystemClock clock;
  ui::WindowLogic logic(session, ports.prompts, ports.shell, clock);
  logic.SetMetadata(std::move(metadata.blob), std::move(metadata.notUsed));
  ui::win32::MainWindow window(logic, ports.anchor, kAboutVersionText);
  Output output;
  if (!window.Create(instance, showCommand)) {
    Tell("Windows could not make the main window.", MB_ICONERROR);
    return kExitKeyFailed;
  }
  std::unique_ptr<WindowSelfTest> test;
  if (request.selfTest) {
    test = std::make_unique<WindowSelfTest>(
        window, logic, kDemoPin, base::Utf8ToWide(request.options.screenshotDir),
        [&output](const std::string& line) { output.Line(line); });
    test->Start();
  }
  int status = RunMessageLoop(window.hwnd(), window.accelerators());
  if (test && (test->Join() != 0 || output.failed())) status = kExitKeyFailed;
  return status;
}

int Run(HINSTANCE instance, int showCommand) {
  int status = kExitOk;
  const std::optional<StartRequest> request = ReadCommandLine(&status);
  if (!request) return status;
  const Options& options = request->options;

  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_TAB_CLASSES |
                                                     ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  // ShellExecuteW wants COM on the thread that calls it: the window's.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

  ui::win32::GuiAnchor anchor;
  ui::win32::Win32Prompts prompts(instance, anchor);
  ui::win32::Win32Shell shell(anchor);
  transport::HidDeviceList session;
  InstalledPort installed;
  // Metadata that is missing or refused is said in a warning; the window opens without it.
  RunMetadata metadata = LoadRunMetadata(options, prompts);
  std::string error;
  if (!InstallPort(options, session, &error, &installed)) {
    // The reason may quote a file name or a line of a recording.
    Tell("tolvane: " + base::SanitizeUntrustedText(error), MB_ICONERROR);
    status = kExitUsage;
  } else {
    status = ShowWindowOn(session, *request, std::move(metadata), {anchor, prompts, shell},
                          instance, showCommand);
  }
  transport::CloseAllDevices(session);
  // --record FILE: the recording ends with the window.
  if (installed.recorder && !installed.recorder->Finish()) {
    Tell("tolvane: the recording " + base::SanitizeUntrustedText(options.recordFile) +
             " could not be written completely.",
         MB_ICONERROR);
    status = kExitOutputFailed;
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return status;
}

}  // namespace
}  // namespace tolvane::app

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  return tolvane::app::Run(instance, showCommand);
}
