#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

#include "base/unique_fd.h"
#include "terminal_io.h"

namespace tolvane::app {

namespace {

// The signals that end the program at the prompt: Ctrl-C, Ctrl-\, kill and a closed terminal.
// Their default action leaves the terminal without echo, and not every shell turns it back on.
constexpr int kPromptSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

volatile sig_atomic_t caughtSignal = 0;

void NoteSignal(int signal) {
  caughtSignal = signal;
}

// While it lives, the prompt's signals are blocked except inside ReadPinLine's wait, where they
// interrupt it and are noted instead of killing the process; the caller then restores the
// terminal and raises the signal again. The command line has a single thread, so the process
// mask is this thread's mask. A signal that was ignored (nohup) stays ignored.
class PromptSignals {
 public:
  PromptSignals() {
    caughtSignal = 0;
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : kPromptSignals) sigaddset(&blocked, signal);
    ::sigprocmask(SIG_BLOCK, &blocked, &waitMask_);
    struct sigaction note {};
    note.sa_handler = NoteSignal;
    sigemptyset(&note.sa_mask);
    note.sa_flags = 0;  // no SA_RESTART: the wait must return
    for (size_t i = 0; i < std::size(kPromptSignals); ++i) {
      ::sigaction(kPromptSignals[i], nullptr, &previous_[i]);
      if (previous_[i].sa_handler != SIG_IGN) ::sigaction(kPromptSignals[i], &note, nullptr);
    }
  }
  ~PromptSignals() { Restore(); }
  PromptSignals(const PromptSignals&) = delete;
  PromptSignals& operator=(const PromptSignals&) = delete;

  const sigset_t* waitMask() const { return &waitMask_; }

  // Puts the handlers and the mask back; a signal still pending is delivered now.
  void Restore() {
    if (restored_) return;
    restored_ = true;
    for (size_t i = 0; i < std::size(kPromptSignals); ++i) {
      ::sigaction(kPromptSignals[i], &previous_[i], nullptr);
    }
    ::sigprocmask(SIG_SETMASK, &waitMask_, nullptr);
  }

 private:
  sigset_t waitMask_{};
  struct sigaction previous_[std::size(kPromptSignals)]{};
  bool restored_ = false;
};

// Turns echo off on the terminal and back on however the prompt ends.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    active_ = ::tcgetattr(fd_, &saved_) == 0;
    if (!active_) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(fd_, TCSAFLUSH, &quiet);
  }
  // TCSAFLUSH also drops what is left of an over-long line, so the shell never reads it.
  ~EchoOff() {
    if (active_) ::tcsetattr(fd_, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

std::optional<PinLine> ReadPinFromTty(base::SecureBuffer* pin) {
  const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  PromptSignals signals;
  PinLine result = PinLine::kReadFailed;
  if (base::WriteAll(fd, "PIN: ")) {
    EchoOff echoOff(fd);
    result = ReadPinLine(fd, pin, signals.waitMask());
  }
  // The user's Enter was not echoed either.
  (void)base::WriteAll(fd, "\n");
  ::close(fd);
  signals.Restore();
  if (result == PinLine::kInterrupted) {
    // ReadPinLine has wiped what was typed; end the way the signal would have ended us.
    ::raise(caughtSignal);
  }
  return result;
}

}  // namespace

std::optional<PinLine> ReadPinFromTerminal(base::SecureBuffer* pin) {
  return ReadPinFromTty(pin);
}

std::optional<bool> AskYesAtTerminal(const std::string& question) {
  const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char answer[16] = {};
  const ssize_t n =
      base::WriteAll(fd, question + " [y/N] ") ? ::read(fd, answer, sizeof answer - 1) : -1;
  ::close(fd);
  return n > 0 && (answer[0] == 'y' || answer[0] == 'Y');
}

bool StandardInputIsPinSource() {
  return IsPinSource(STDIN_FILENO);
}

PinLine ReadPinFromStandardInput(base::SecureBuffer* pin) {
  return ReadPinLine(STDIN_FILENO, pin);
}

}  // namespace tolvane::app
