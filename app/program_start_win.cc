#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>

#include "base/wide_text.h"
#include "program_start.h"
#include "standard_streams.h"

namespace tolvane::app {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) arguments.push_back(base::WideToUtf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

void PrepareStandardOutput() {
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  // Messages too: the same bytes as on Linux, whether they go to a console or a log file.
  _setmode(_fileno(stderr), _O_BINARY);
  DWORD mode = 0;
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
  if (GetConsoleMode(output, &mode) || GetConsoleMode(errors, &mode)) SetConsoleOutputCP(CP_UTF8);
}

// A program started without a console or with a standard handle closed has a CRT descriptor
// that is not open; it gets NUL, opened the way that fails as the closed one did.
bool SecureStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) != -1) continue;
    const int opened = _open("NUL", (fd == 0 ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
    if (opened < 0) return false;
    if (opened != fd) {
      const bool moved = _dup2(opened, fd) == 0;
      _close(opened);
      if (!moved) return false;
    }
  }
  return true;
}

}  // namespace tolvane::app
