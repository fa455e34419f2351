// The real program interrupted while the key waits for a touch: SIGINT (Ctrl+C) and SIGTERM must
// reach the key as CTAPHID_CANCEL before the program ends, and end it as a cancel does.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "protocol/ctaphid.h"
#include "support/free_udp_port.h"
#include "support/udp_key_bridge.h"

namespace tolvane::app {
namespace {

constexpr int kExitCancelled = 5;
// Only a guard against a hang: a healthy run ends within a second or two of the signal.
constexpr auto kGuard = std::chrono::seconds(60);

class CliTouchSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(CliTouchSignalTest, CancelsTheKeyBeforeEnding) {
  simkey::SimKeyConfig config = simkey::DemoProfile();
  config.touchDelayMs = 600000;  // nobody touches it
  config.pinSet = false;         // straight to the touch, with no PIN to ask
  test_support::UdpKeyBridge bridge(config);
  ASSERT_NE(bridge.port(), 0);

  int err[2];
  ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
  const std::string udp = "127.0.0.1:" + std::to_string(bridge.port());
  const std::string listen = std::to_string(test_support::FreeUdpPort());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(err[1], STDERR_FILENO);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::execl(TOLVANE_BINARY, TOLVANE_BINARY, "fetch", "fido2", "--yes", "--udp", udp.c_str(),
            "--udp-listen", listen.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(err[1]);

  // The signal goes when the program has asked for the touch.
  std::string said;
  const auto deadline = std::chrono::steady_clock::now() + kGuard;
  while (said.find("Touch your security key") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd entry{err[0], POLLIN, 0};
    if (::poll(&entry, 1, 1000) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::read(err[0], buffer, sizeof buffer);
    if (n <= 0) break;
    said.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_NE(said.find("Touch your security key"), std::string::npos) << said;
  ::kill(child, GetParam());

  int status = 0;
  pid_t done = 0;
  while ((done = ::waitpid(child, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    ::usleep(50000);
  }
  if (done == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    ADD_FAILURE() << "the program did not end after the signal";
  }
  ::close(err[0]);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), kExitCancelled);
  bool cancelled = false;
  for (const auto& request : bridge.key().Requests()) {
    cancelled = cancelled || request.command == protocol::kCtapHidCancel;
  }
  EXPECT_TRUE(cancelled) << "the key was not sent CTAPHID_CANCEL";
}

INSTANTIATE_TEST_SUITE_P(Signals, CliTouchSignalTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& tc) {
                           return std::string(tc.param == SIGINT ? "Sigint" : "Sigterm");
                         });

}  // namespace
}  // namespace tolvane::app
