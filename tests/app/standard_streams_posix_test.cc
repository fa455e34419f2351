/*
 * Runs each case in a forked child, because the cases close or redirect the process's own standard
 * descriptors. RunChild captures the child's standard error through a pipe and returns its exit
 * code. RedirectStdout points standard output at a device, or closes it, and then calls
 * SecureStandardDescriptors. The tests check that closed descriptors are not reused by the next
 * socket, and that FinishOutput turns any failed write into kExitOutputFailed with a single line
 * on standard error.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "standard_streams.h"

namespace tolvane::app {
namespace {

struct ChildResult {
  int exitCode = -1;
  std::string stderrText;
};

// Runs `body` in a child process whose standard error is captured, so that it may close and
// break its own standard streams; the child exits with what `body` returns.
ChildResult RunChild(const std::function<int()>& body) {
  int errPipe[2];
  EXPECT_EQ(::pipe(errPipe), 0);
  // Flushing before fork keeps text still buffered in stdio from being written twice, once by each
  // process, if the child flushes.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(errPipe[1], STDERR_FILENO);
    ::close(errPipe[0]);
    ::close(errPipe[1]);
    ::_exit(body());
  }
  ::close(errPipe[1]);
  ChildResult result;
  char buffer[512];
  // The loop reaches end of file only because the parent closed its write end; it ends once the
  // child's copy closes as it exits.
  for (ssize_t n; (n = ::read(errPipe[0], buffer, sizeof buffer)) > 0;) {
    result.stderrText.append(buffer, static_cast<size_t>(n));
  }
  ::close(errPipe[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  // A child ended by a signal yields -1, which matches no exit code that a test expects.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Points standard output at `path`, or closes it when `path` is null, then makes it safe.
bool RedirectStdout(const char* path) {
  if (path == nullptr) {
    ::close(STDOUT_FILENO);
  } else {
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) != STDOUT_FILENO) return false;
    ::close(fd);
  }
  return SecureStandardDescriptors();
}

TEST(StandardStreamsTest, ClosedDescriptorsAreNotHandedToTheNextSocket) {
  const ChildResult child = RunChild([] {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) ::close(fd);
    if (!SecureStandardDescriptors()) return 10;
    // With slots 0 to 2 left free, this socket would take descriptor 0; a number above 2 shows
    // that SecureStandardDescriptors occupied them.
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    char byte = 0;
    const bool stdinFails = ::read(STDIN_FILENO, &byte, 1) < 0 && errno == EBADF;
    const bool stdoutFails = ::write(STDOUT_FILENO, "x", 1) < 0 && errno == EBADF;
    const bool stderrFails = ::write(STDERR_FILENO, "x", 1) < 0 && errno == EBADF;
    if (socket <= STDERR_FILENO) return 11;
    if (!stdinFails) return 12;
    if (!stdoutFails) return 13;
    if (!stderrFails) return 14;
    return 0;
  });
  EXPECT_EQ(child.exitCode, 0) << child.stderrText;
}

TEST(StandardStreamsTest, FailedOutputIsOneLineAndItsOwnExitCode) {
  // A small text waits in stdio's buffer and fails only when standard output is closed; a large
  // one fails in the write itself.
  const std::string small = "Hardware info\n";
  const std::string large(256 * 1024, 'x');
  struct Case {
    const char* name;
    const char* path;  // null: standard output closed
    const std::string* text;
    const char* reason;
  };
  const Case cases[] = {
      {"full, small", "/dev/full", &small, "No space left on device"},
      {"full, large", "/dev/full", &large, "No space left on device"},
      {"closed, small", nullptr, &small, "Bad file descriptor"},
      {"closed, large", nullptr, &large, "Bad file descriptor"},
  };
  for (const auto& c : cases) {
    const ChildResult child = RunChild([&c] {
      if (!RedirectStdout(c.path)) return 20;
      // The small text waits in stdio's buffer, so its failure appears only inside FinishOutput;
      // the expected standard error is still exactly one line.
      WriteText(stdout, *c.text);
      WriteText(stdout, "more\n");
      return FinishOutput(1);
    });
    // The run's own status, 1, gives way to kExitOutputFailed.
    EXPECT_EQ(child.exitCode, kExitOutputFailed) << c.name;
    EXPECT_EQ(child.stderrText,
              std::string("tolvane: could not write to standard output: ") + c.reason + "\n")
        << c.name;
  }
}

TEST(StandardStreamsTest, WrittenOutputKeepsTheRunsExitCode) {
  for (const int status : {0, 1}) {
    const ChildResult child = RunChild([status] {
      if (!RedirectStdout("/dev/null")) return 20;
      // /dev/null accepts every byte, so FinishOutput returns the given status unchanged, both 0
      // and 1.
      if (!WriteText(stdout, std::string(256 * 1024, 'x'))) return 21;
      return FinishOutput(status);
    });
    EXPECT_EQ(child.exitCode, status);
    EXPECT_EQ(child.stderrText, "");
  }
}

TEST(StandardStreamsTest, FailedErrorOutputFailsTheRun) {
  const ChildResult child = RunChild([] {
    const int full = ::open("/dev/full", O_WRONLY);
    if (full < 0 || !RedirectStdout("/dev/null")) return 20;
    ::dup2(full, STDERR_FILENO);
    // Standard error is now /dev/full, so this line cannot be written; only the exit code is
    // checked, because no error text can reach the pipe.
    std::fputs("Touch your security key\n", stderr);
    return FinishOutput(0);
  });
  EXPECT_EQ(child.exitCode, kExitOutputFailed);
}

}  // namespace
}  // namespace tolvane::app
