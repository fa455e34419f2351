#include "terminal_prompts.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "support/fake_ports.h"
#include "support/private_tmpdir.h"
#include "transport/hid_device_list.h"
#include "ui/window_logic.h"

namespace tolvane::app {
namespace {

// Puts `bytes` on standard input for the life of the object.
class StdinWith {
 public:
  explicit StdinWith(const std::string& bytes) : saved_(::dup(STDIN_FILENO)) {
    const int fd = ::memfd_create("stdin", MFD_CLOEXEC);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::lseek(fd, 0, SEEK_SET);
    ::dup2(fd, STDIN_FILENO);
    ::close(fd);
  }
  ~StdinWith() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

// A PIN line that no key could accept is refused on this side: the key never sees it, so it costs
// none of the key's retries. One byte less is a PIN the key checks (and, being wrong, counts).
TEST(TerminalPromptsTest, OverlongPinOnStdinCostsTheKeyNoRetry) {
  struct Case {
    size_t length;
    int retriesSpent;
    bool refusedHere;
  };
  const Case cases[] = {{64, 0, true}, {1000, 0, true}, {63, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    auto key = std::make_shared<simkey::SimulatedKey>(simkey::DemoProfile());
    transport::HidDeviceList session;
    session.SetPort(key);
    TerminalPrompts prompts(/*assumeYes=*/true, /*pinFromStdin=*/true);
    test_support::PrivateTmpdir certificateFiles;  // removed with what the fetch wrote
    PrintingShell shell;
    test_support::FakeClock clock;
    ui::WindowLogic logic(session, prompts, shell, clock);
    logic.GetDeviceState("", "");
    const int retries = key->Config().pinRetries;

    StdinWith input(std::string(c.length, '9') + "\n");
    EXPECT_EQ(logic.FetchFido2().certificatesRendered, 0);
    EXPECT_EQ(retries - key->Config().pinRetries, c.retriesSpent);
    bool refused = false;
    for (const auto& message : prompts.messages()) {
      refused |= message.kind == "error" && message.text.find("63 bytes") != std::string::npos;
    }
    EXPECT_EQ(refused, c.refusedHere);
    transport::CloseAllDevices(session);
  }
}

// A wrong PIN tells the user how many tries the key has left before it blocks, asked of the key
// after it refused; the last wrong try blocks the key and says that instead.
TEST(TerminalPromptsTest, WrongPinSaysHowManyAttemptsAreLeft) {
  struct Case {
    int retriesBefore;
    const char* error;
  };
  const Case cases[] = {
      {8, "PIN Invalid. 7 attempts left."},
      {2, "PIN Invalid. 1 attempt left."},
      {1, "PIN Blocked."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.retriesBefore);
    auto key = std::make_shared<simkey::SimulatedKey>(simkey::DemoProfile());
    key->UpdateConfig([&c](simkey::SimKeyConfig& config) { config.pinRetries = c.retriesBefore; });
    transport::HidDeviceList session;
    session.SetPort(key);
    TerminalPrompts prompts(/*assumeYes=*/true, /*pinFromStdin=*/true);
    test_support::PrivateTmpdir certificateFiles;  // removed with what the fetch wrote
    PrintingShell shell;
    test_support::FakeClock clock;
    ui::WindowLogic logic(session, prompts, shell, clock);
    logic.GetDeviceState("", "");

    StdinWith input("654321\n");
    EXPECT_EQ(logic.FetchFido2().outcome, attestation::FetchOutcome::kPinRefused);
    ASSERT_FALSE(prompts.messages().empty());
    EXPECT_EQ(prompts.messages().back().kind, "error");
    EXPECT_EQ(prompts.messages().back().text, c.error);
    transport::CloseAllDevices(session);
  }
}

// A U2F key answers 6985 to REGISTER for as long as it waits for the touch: the touch observer
// hears of it once, however often the key is asked, and not at all from a key that needs no wait.
TEST(TerminalPromptsTest, U2fKeyWaitingForTouchIsAnnouncedOnce) {
  struct Case {
    int touchDelayMs;
    int announcements;
  };
  // The long delay is never reached: the fetch gives up at its deadline on the fake clock.
  const Case cases[] = {{0, 0}, {3'600'000, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.touchDelayMs);
    auto key = std::make_shared<simkey::SimulatedKey>(simkey::DemoProfile());
    key->UpdateConfig(
        [&c](simkey::SimKeyConfig& config) { config.u2fTouchDelayMs = c.touchDelayMs; });
    transport::HidDeviceList session;
    session.SetPort(key);
    TerminalPrompts prompts(/*assumeYes=*/true, /*pinFromStdin=*/false);
    test_support::PrivateTmpdir certificateFiles;  // removed with what the fetch wrote
    PrintingShell shell;
    test_support::FakeClock clock;
    ui::WindowLogic logic(session, prompts, shell, clock);
    logic.GetDeviceState("", "");
    int announcements = 0;
    logic.SetTouchObserver([&announcements] { ++announcements; });

    logic.FetchU2f();
    EXPECT_EQ(announcements, c.announcements);
    if (c.announcements > 0) {
      EXPECT_GT(clock.sleeps.size(), 1u);  // the key was asked again and again
    }
    logic.SetTouchObserver(nullptr);
    transport::CloseAllDevices(session);
  }
}

}  // namespace
}  // namespace tolvane::app
