#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/wide_text.h"
#include "exit_codes.h"
#include "window_launch.h"
#include "windows_arguments.h"

namespace tolvane::app {
namespace {

// The directory of this executable with its trailing backslash; empty when it cannot be read.
std::wstring OwnDirectory() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // A full buffer may hold a cut path: try again with more room, up to the longest path.
    if (n < path.size()) {
      const std::wstring self(path.data(), n);
      const size_t slash = self.find_last_of(L"\\/");
      return slash == std::wstring::npos ? std::wstring() : self.substr(0, slash + 1);
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = n > 0 ? base::WideToUtf8(std::wstring_view(text, n)) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace

// Windows has no exec: the window program is started beside this one, waited for, and its exit
// code becomes ours, so a script sees what it would see on Linux.
int ExecWindow(char** argv) {
  std::fflush(nullptr);
  const std::wstring directory = OwnDirectory();
  if (directory.empty()) {
    std::fprintf(stderr, "tolvane: cannot find the directory of tolvane.exe\n");
    return kExitUsage;
  }
  const std::string program = base::WideToUtf8(directory) + kWindowProgram + ".exe";
  std::vector<std::string> arguments;
  for (char** argument = argv + 1; *argv != nullptr && *argument != nullptr; ++argument) {
    arguments.emplace_back(*argument);
  }
  std::wstring commandLine = base::Utf8ToWide(WindowsCommandLine(program, arguments));
  const std::wstring application = base::Utf8ToWide(program);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      std::fprintf(stderr,
                   "tolvane: the window program (%s.exe) is not installed beside tolvane.exe; "
                   "'tolvane report' prints the same lists.\n",
                   kWindowProgram);
    } else {
      std::fprintf(stderr, "tolvane: cannot start %s: %s\n", program.c_str(),
                   SystemMessage(error).c_str());
    }
    return kExitUsage;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = static_cast<DWORD>(kExitUsage);
  if (!GetExitCodeProcess(process.hProcess, &code)) code = static_cast<DWORD>(kExitUsage);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

}  // namespace tolvane::app
