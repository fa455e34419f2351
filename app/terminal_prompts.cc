#include "terminal_prompts.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace tolvane::app {

namespace {

constexpr size_t kMaxPinBytes = 255;

// Reads one line from `fd` into `pin`, byte by byte so that no copy of it lingers in a stdio
// buffer. Returns false on end of input before any byte.
bool ReadLine(int fd, base::SecureBuffer* pin) {
  base::SecureBuffer line(kMaxPinBytes);
  size_t used = 0;
  bool any = false;
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(fd, &c, 1);
    if (n <= 0) break;
    any = true;
    if (c == '\n') break;
    if (c == '\r') continue;
    if (used < line.size()) line[used++] = static_cast<uint8_t>(c);
    base::SecureWipe(&c, 1);
  }
  pin->Assign(line.span().first(used));
  return any;
}

bool ReadPinFromTerminal(base::SecureBuffer* pin) {
  const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  static const char kPrompt[] = "PIN: ";
  (void)!::write(fd, kPrompt, sizeof kPrompt - 1);
  termios saved{};
  const bool haveTerminal = ::tcgetattr(fd, &saved) == 0;
  if (haveTerminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  const bool ok = ReadLine(fd, pin);
  if (haveTerminal) ::tcsetattr(fd, TCSAFLUSH, &saved);
  (void)!::write(fd, "\n", 1);
  ::close(fd);
  return ok;
}

}  // namespace

void TerminalPrompts::ShowError(const std::string& text) {
  messages_.push_back({"error", text});
  std::fprintf(stderr, "Tolvane: error: %s\n", text.c_str());
}

void TerminalPrompts::ShowWarning(const std::string& text) {
  messages_.push_back({"warning", text});
  std::fprintf(stderr, "Tolvane: warning: %s\n", text.c_str());
}

bool TerminalPrompts::AskOkCancel(const std::string& text) {
  messages_.push_back({"question", text});
  std::fprintf(stderr, "Tolvane: %s\n", text.c_str());
  if (assumeYes_) return true;
  const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "No terminal to answer on; pass --yes to go ahead.\n");
    return false;
  }
  static const char kQuestion[] = "OK to go on? [y/N] ";
  (void)!::write(fd, kQuestion, sizeof kQuestion - 1);
  char answer[16] = {};
  const ssize_t n = ::read(fd, answer, sizeof answer - 1);
  ::close(fd);
  return n > 0 && (answer[0] == 'y' || answer[0] == 'Y');
}

bool TerminalPrompts::AskPin(base::SecureBuffer* pin) {
  const bool ok = pinFromStdin_ ? ReadLine(STDIN_FILENO, pin) : ReadPinFromTerminal(pin);
  if (!ok) pin->Wipe();
  return ok;
}

void PrintingShell::Open(const std::string& pathOrAddress) {
  std::fprintf(stderr, "Open: %s\n", pathOrAddress.c_str());
}

}  // namespace tolvane::app
