#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "survey/device_survey.h"

namespace tolvane::ui {

// A wall-clock time of day, read by each window from its own toolkit.
struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// "14:05:31".
std::string TimeOfDayText(TimeOfDay at);

// The status line after a survey: "Surveyed <name> at 14:05:31" for a key that answered, "The
// key did not answer." for one that did not, and for no key "No FIDO key found." followed by
// the window's lines saying why for each interface not taken. `lineBreak` is the window's
// ("\n" for Qt, "\r\n" for a Win32 static control). `keyName` may be empty: the key is then
// named by its ids.
std::string SurveyStatusText(survey::SurveyOutcome outcome, const std::string& keyName,
                             TimeOfDay at, const std::vector<std::string>& noKeyLines,
                             const char* lineBreak = "\n");

// How a surveyed key is named in the status line: its product string, or its USB ids when it
// gave none.
std::string KeyDisplayName(const std::string& productName, uint32_t vendorId, uint32_t productId);

}  // namespace tolvane::ui
