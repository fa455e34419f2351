#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "base/wide_text.h"
#include "terminal_io.h"

namespace tolvane::app {

namespace {

// The console's own input and output, whatever standard input and output are redirected to; an
// invalid handle when the program has no console.
HANDLE OpenConsole(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

class Console {
 public:
  Console() : in_(OpenConsole(L"CONIN$")), out_(OpenConsole(L"CONOUT$")) {
    DWORD mode = 0;
    ok_ = in_ != INVALID_HANDLE_VALUE && out_ != INVALID_HANDLE_VALUE &&
          GetConsoleMode(in_, &mode) != FALSE;
  }
  ~Console() {
    if (in_ != INVALID_HANDLE_VALUE) CloseHandle(in_);
    if (out_ != INVALID_HANDLE_VALUE) CloseHandle(out_);
  }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  bool ok() const { return ok_; }
  HANDLE in() const { return in_; }

  // Wide output: the console shows it whatever its code page.
  bool Write(const std::string& text) const {
    const std::wstring wide = base::Utf8ToWide(text);
    DWORD written = 0;
    return WriteConsoleW(out_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
           written == wide.size();
  }

 private:
  HANDLE in_;
  HANDLE out_;
  bool ok_ = false;
};

// The console input mode to put back, for the control handler, which runs on a thread of its
// own: Ctrl+C, Ctrl+Break and closing the console all restore the echo before anything else.
std::atomic<HANDLE> echoInput{nullptr};
std::atomic<DWORD> echoMode{0};
std::atomic<bool> interrupted{false};

BOOL WINAPI RestoreEchoOnControl(DWORD event) {
  const HANDLE input = echoInput.load();
  if (input != nullptr) SetConsoleMode(input, echoMode.load());
  interrupted = true;
  // Ctrl+C and Ctrl+Break are ours: the read returns, the PIN is wiped, then we end. Closing the
  // console ends the process when the handler returns, whatever it returns.
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

// Echo off for the PIN, back on however the prompt ends.
class EchoOff {
 public:
  explicit EchoOff(HANDLE input) : input_(input) {
    if (!GetConsoleMode(input_, &saved_)) return;
    echoMode = saved_;
    echoInput = input_;
    interrupted = false;
    active_ = SetConsoleCtrlHandler(RestoreEchoOnControl, TRUE) != FALSE;
    // Line input with Ctrl+C processed, only the echo taken away.
    SetConsoleMode(input_, (saved_ | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) &
                               ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  }
  ~EchoOff() {
    SetConsoleMode(input_, saved_);
    // What is left of an over-long line is not left for the shell.
    FlushConsoleInputBuffer(input_);
    echoInput = nullptr;
    if (active_) SetConsoleCtrlHandler(RestoreEchoOnControl, FALSE);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  HANDLE input_;
  DWORD saved_ = 0;
  bool active_ = false;
};

// One line from the console into `pin` as UTF-8, the wide characters kept in a wiping buffer
// too. The same outcomes and limits as ReadPinLine.
PinLine ReadConsoleLine(HANDLE input, base::SecureBuffer* pin) {
  pin->Wipe();
  // A wide character is at least one UTF-8 byte: no more than this many can make a PIN and its
  // "\r\n".
  constexpr size_t kCapacity = kMaxPinBytes + 2;
  base::SecureBuffer wide(kCapacity * sizeof(wchar_t));
  auto* chars = reinterpret_cast<wchar_t*>(wide.data());
  size_t used = 0;
  bool newline = false;
  while (used < kCapacity && !newline) {
    if (interrupted) return PinLine::kInterrupted;
    DWORD read = 0;
    if (!ReadConsoleW(input, chars + used, static_cast<DWORD>(kCapacity - used), &read, nullptr)) {
      return interrupted || GetLastError() == ERROR_OPERATION_ABORTED ? PinLine::kInterrupted
                                                                      : PinLine::kReadFailed;
    }
    // Ctrl+C ends the read with nothing read and ERROR_OPERATION_ABORTED.
    if (read == 0) {
      if (interrupted || GetLastError() == ERROR_OPERATION_ABORTED) return PinLine::kInterrupted;
      break;
    }
    for (size_t i = used; i < used + read; ++i) newline = newline || chars[i] == L'\n';
    used += read;
  }
  size_t length = 0;
  while (length < used && chars[length] != L'\n') ++length;
  if (!newline && used == kCapacity) return PinLine::kTooLong;
  if (!newline && used == 0) return PinLine::kEndOfInput;
  if (length > 0 && chars[length - 1] == L'\r') --length;
  if (length == 0) {
    pin->Reset(0);
    return PinLine::kRead;
  }
  // Converted straight into a wiping buffer; a lone surrogate becomes U+FFFD.
  const int size = WideCharToMultiByte(CP_UTF8, 0, chars, static_cast<int>(length), nullptr, 0,
                                       nullptr, nullptr);
  if (size <= 0) return PinLine::kReadFailed;
  if (static_cast<size_t>(size) > kMaxPinBytes) return PinLine::kTooLong;
  pin->Reset(static_cast<size_t>(size));
  WideCharToMultiByte(CP_UTF8, 0, chars, static_cast<int>(length),
                      reinterpret_cast<char*>(pin->data()), size, nullptr, nullptr);
  return PinLine::kRead;
}

}  // namespace

std::optional<PinLine> ReadPinFromTerminal(base::SecureBuffer* pin) {
  const Console console;
  if (!console.ok()) return std::nullopt;
  PinLine result = PinLine::kReadFailed;
  if (console.Write("PIN: ")) {
    EchoOff echoOff(console.in());
    result = ReadConsoleLine(console.in(), pin);
  }
  // The user's Enter was not echoed either.
  (void)console.Write("\n");
  if (result == PinLine::kInterrupted) {
    pin->Wipe();
    // The echo is back; end the way Ctrl+C ends a console program.
    std::fflush(nullptr);
    ExitProcess(STATUS_CONTROL_C_EXIT);
  }
  return result;
}

std::optional<bool> AskYesAtTerminal(const std::string& question) {
  const Console console;
  if (!console.ok()) return std::nullopt;
  wchar_t answer[16] = {};
  DWORD read = 0;
  const bool asked = console.Write(question + " [y/N] ") &&
                     ReadConsoleW(console.in(), answer, 15, &read, nullptr) != FALSE;
  return asked && read > 0 && (answer[0] == L'y' || answer[0] == L'Y');
}

bool StandardInputIsPinSource() {
  return IsPinSource(_fileno(stdin));
}

PinLine ReadPinFromStandardInput(base::SecureBuffer* pin) {
  // Raw bytes: no CRLF translation and no Ctrl+Z end in the middle of a PIN.
  _setmode(_fileno(stdin), _O_BINARY);
  return ReadPinLine(_fileno(stdin), pin);
}

}  // namespace tolvane::app
