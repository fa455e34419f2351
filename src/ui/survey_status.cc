/*
 * Builds the status-line texts a window shows after a survey: a clock time, a key's name, and the
 * outcome line, which for no key appends each reason line the window supplies, trimmed, after the
 * no-key text.
 */
#include "ui/survey_status.h"

#include <string_view>

#include "base/text.h"
#include "ctap/failure_text.h"

namespace tolvane::ui {
namespace {

// The diagnosis lines may carry an indent meant for a terminal; a status line has none.
std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  // Spans the first to the last non-blank character: "  x y\t" gives "x y"; an all-blank line
  // gives an empty view.
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string TimeOfDayText(TimeOfDay at) {
  return base::Format("%02d:%02d:%02d", at.hour, at.minute, at.second);
}

std::string KeyDisplayName(const std::string& productName, uint32_t vendorId, uint32_t productId) {
  if (!productName.empty()) return productName;
  // Only the low 16 bits of each id are shown, as four upper-case hex digits: vendor 0x12AB,
  // product 0x7 give "the key 12AB:0007".
  return base::Format("the key %04X:%04X", static_cast<unsigned>(vendorId & 0xFFFF),
                      static_cast<unsigned>(productId & 0xFFFF));
}

std::string SurveyStatusText(survey::SurveyOutcome outcome, const std::string& keyName,
                             TimeOfDay at, const std::vector<std::string>& noKeyLines,
                             const char* lineBreak) {
  switch (outcome) {
    case survey::SurveyOutcome::kSurveyed:
      return "Surveyed " + keyName + " at " + TimeOfDayText(at);
    case survey::SurveyOutcome::kKeyDidNotAnswer:
    case survey::SurveyOutcome::kKeyRemoved: return survey::KeyFailureText(outcome);
    case survey::SurveyOutcome::kNoKey: break;
  }
  std::string text = ctap::kNoKeyText;
  for (const std::string& line : noKeyLines) {
    const std::string_view shown = Trimmed(line);
    // Lines that are blank once trimmed are dropped, so no empty line or bare break follows the
    // no-key text.
    if (!shown.empty()) text += lineBreak + std::string(shown);
  }
  return text;
}

}  // namespace tolvane::ui
