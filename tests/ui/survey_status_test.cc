// The status line the windows show after a survey.

#include "ui/survey_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::ui {
namespace {

using survey::SurveyOutcome;

TEST(SurveyStatusText, SaysWhatTheSurveyFound) {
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

TEST(KeyDisplayName, FallsBackToTheIdsWhenTheKeyGaveNoName) {
  EXPECT_EQ(KeyDisplayName("Tolvane Demo Key", 0x1209, 0x0001), "Tolvane Demo Key");
  EXPECT_EQ(KeyDisplayName("", 0x1209, 0xbeef), "the key 1209:BEEF");
}

}  // namespace
}  // namespace tolvane::ui
