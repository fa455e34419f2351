// The status line the windows show after a survey.

#include "ui/survey_status.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "protocol/ctaphid.h"
#include "support/fake_ports.h"
#include "transport/fake_ctaphid_key.h"
#include "transport/fake_hid_port.h"
#include "transport/hid_device_list.h"
#include "ui/window_logic.h"

namespace tolvane::ui {
namespace {

using survey::SurveyOutcome;

// Each case passes a time and why lines through SurveyStatusText; the kSurveyed cases use the key
// name and the time with each field padded to two digits, the did-not-answer case uses neither,
// and the kNoKey cases append each why line after lineBreak.
TEST(SurveyStatusText, SaysWhatTheSurveyFound) {
  // Three why lines: one plain, one padded with spaces at both ends, one blank, so the expected
  // texts show both the trimming and the dropping.
  const std::vector<std::string> why = {
      "1234:5678 \"Other Key\" is another maker's key: choose \"Keys of every maker\"",
      "  /dev/hidraw3 is root:root mode 0600  ", "   "};
  struct Case {
    const char* name;
    SurveyOutcome outcome;
    std::string keyName;
    TimeOfDay at;
    std::vector<std::string> why;
    const char* lineBreak;
    std::string expected;
  };
  const Case cases[] = {
      {"surveyed",
       SurveyOutcome::kSurveyed,
       "Tolvane Demo Key",
       {14, 5, 31},
       {},
       "\n",
       "Surveyed Tolvane Demo Key at 14:05:31"},
      {"midnight pads every field",
       SurveyOutcome::kSurveyed,
       "K",
       {0, 0, 0},
       {},
       "\n",
       "Surveyed K at 00:00:00"},
      {"did not answer",
       SurveyOutcome::kKeyDidNotAnswer,
       "K",
       {9, 1, 2},
       {},
       "\n",
       "The key did not answer."},
      {"no key, no interface",
       SurveyOutcome::kNoKey,
       "",
       {9, 1, 2},
       {},
       "\n",
       "No FIDO key found."},
      // The indent meant for a terminal goes; a blank line is dropped.
      {"no key, with the why",
       SurveyOutcome::kNoKey,
       "",
       {9, 1, 2},
       why,
       "\n",
       "No FIDO key found.\n1234:5678 \"Other Key\" is another maker's key: choose \"Keys of "
       "every maker\"\n/dev/hidraw3 is root:root mode 0600"},
      {"Win32 line breaks",
       SurveyOutcome::kNoKey,
       "",
       {9, 1, 2},
       {why[1]},
       "\r\n",
       "No FIDO key found.\r\n/dev/hidraw3 is root:root mode 0600"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SurveyStatusText(c.outcome, c.keyName, c.at, c.why, c.lineBreak), c.expected)
        << c.name;
  }
}

// With an empty name the vendor and product ids are shown as four uppercase hex digits each, so
// 0xbeef becomes BEEF.
TEST(KeyDisplayName, FallsBackToTheIdsWhenTheKeyGaveNoName) {
  EXPECT_EQ(KeyDisplayName("Tolvane Demo Key", 0x1209, 0x0001), "Tolvane Demo Key");
  EXPECT_EQ(KeyDisplayName("", 0x1209, 0xbeef), "the key 1209:BEEF");
}

// A key that answers every INIT with a CTAPHID error is there and said why: the status line and
// the warning name its error, where a silent key did not answer.
TEST(SurveyStatusOfAKey, AKeyRefusingEveryChannelIsToldApartFromASilentOne) {
  using transport::testing::Report;
  // The refused case answers INIT with one report on the broadcast channel carrying the CTAPHID
  // error command and the Channel busy code; the silent case answers with no report at all.
  const struct {
    const char* name;
    std::vector<Report> initAnswer;
    std::string expected;
  } cases[] = {
      {"refused",
       {transport::testing::InitReport(protocol::kBroadcastChannel, protocol::kCtapHidError, 1,
                                       std::vector<uint8_t>{protocol::kCtapHidErrChannelBusy})},
       "The key refused to open a channel: Channel busy."},
      {"silent", {}, "The key did not answer."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto port = std::make_shared<transport::testing::FakeHidPort>();
    port->AddInterface(transport::testing::MakeInterface("/dev/hidraw-key", 0x1915, 0x521F));
    transport::testing::FakeCtapHidKey key(*port, "/dev/hidraw-key");
    // The lambda captures c by reference, which holds because both the key and the lambda end with
    // this iteration.
    key.answerInit = [&c](const std::array<uint8_t, 8>&) { return c.initAnswer; };
    transport::HidDeviceList session(port);
    // Short silence and keepalive limits keep the silent case from waiting long before it gives
    // up.
    session.SetLimits({.silenceTimeoutMs = 100, .keepaliveBudgetMs = 100});
    test_support::FakePorts ports;
    WindowLogic logic(session, ports.prompts, ports.shell, ports.clock);

    // Both cases give kKeyDidNotAnswer; only the text from SurveyStatus tells them apart.
    const SurveyOutcome outcome = logic.GetDeviceState("", "");
    EXPECT_EQ(outcome, SurveyOutcome::kKeyDidNotAnswer);
    EXPECT_EQ(logic.SurveyStatus(outcome, {1, 2, 3}, "\n"), c.expected);
    // That same text also reaches the user exactly once, as a warning message rather than a
    // question.
    ASSERT_EQ(ports.prompts.messages.size(), 1u);
    EXPECT_EQ(ports.prompts.messages[0].kind, test_support::ScriptedPrompts::Kind::kWarning);
    EXPECT_EQ(ports.prompts.messages[0].text, c.expected);
  }
}

}  // namespace
}  // namespace tolvane::ui
