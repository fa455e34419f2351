// The real program at its terminal PIN prompt, in a pseudo-terminal: whatever signal ends it
// there, the terminal must have its echo back, since a shell such as dash does not restore it.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

namespace {

// Generous bounds so that a hang fails instead of blocking the run; nothing is timed.
constexpr auto kPatience = std::chrono::seconds(120);

bool EchoOn(int master) {
  termios settings{};
  return ::tcgetattr(master, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

// Reads the terminal until `text` has appeared; false when the program ends or time runs out.
bool WaitForOutput(int master, const std::string& text, std::string* seen) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (seen->find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd entry{master, POLLIN, 0};
    if (::poll(&entry, 1, 200) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen->append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// Waits for the echo to go off: the prompt is written just before the program turns it off.
bool WaitForEchoOff(int master) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (EchoOn(master)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    ::usleep(10000);
  }
  return true;
}

// Reaps the child, draining the terminal meanwhile so the program never blocks on a full one.
bool WaitForExit(pid_t pid, int master, int* status) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t done = ::waitpid(pid, status, WNOHANG);
    if (done == pid) return true;
    if (done < 0) return false;
    pollfd entry{master, POLLIN, 0};
    if (::poll(&entry, 1, 50) > 0) {
      char buffer[4096];
      (void)!::read(master, buffer, sizeof buffer);
    }
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, status, 0);
  return false;
}

TEST(PinPromptTerminalTest, EverySignalAtThePromptLeavesTheEchoOn) {
  struct Case {
    const char* name;
    int signal;
    const char* key;  // typed at the terminal, or null to send the signal with kill()
  };
  const Case cases[] = {
      {"Ctrl-C", SIGINT, "\x03"},
      {"Ctrl-\\", SIGQUIT, "\x1c"},
      {"SIGTERM", SIGTERM, nullptr},
      {"SIGHUP", SIGHUP, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const rlimit noCore{0, 0};  // SIGQUIT's default action would leave a core file
      ::setrlimit(RLIMIT_CORE, &noCore);
      ::execl(TOLVANE_BINARY, TOLVANE_BINARY, "fetch", "fido2", "--demo", "--yes",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    std::string seen;
    ASSERT_TRUE(WaitForOutput(master, "PIN: ", &seen)) << seen;
    ASSERT_TRUE(WaitForEchoOff(master));
    // Half a PIN typed, then the way out.
    ASSERT_EQ(::write(master, "12", 2), 2);
    if (c.key != nullptr) {
      ASSERT_EQ(::write(master, c.key, 1), 1);
    } else {
      ASSERT_EQ(::kill(pid, c.signal), 0);
    }
    int status = 0;
    ASSERT_TRUE(WaitForExit(pid, master, &status));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
    EXPECT_TRUE(EchoOn(master));
    ::close(master);
  }
}

}  // namespace
