#pragma once

#include <functional>
#include <optional>
#include <string>

#include "model/key_report.h"
#include "transport/hid_device_list.h"

namespace tolvane::survey {

// How a survey went: the enum lives with the report it is part of.
using SurveyOutcome = model::SurveyOutcome;

// What the user is told when the outcome is kKeyDidNotAnswer, and kKeyRemoved.
inline constexpr char kKeyDidNotAnswerText[] = "The key did not answer.";
inline constexpr const char* kKeyRemovedText = transport::kKeyRemovedText;

// Whether the key failed the survey (did not answer, or was removed), and the text that says
// how; nullptr for the other outcomes.
inline bool KeyFailed(SurveyOutcome outcome) {
  return outcome == SurveyOutcome::kKeyDidNotAnswer || outcome == SurveyOutcome::kKeyRemoved;
}
inline const char* KeyFailureText(SurveyOutcome outcome) {
  if (outcome == SurveyOutcome::kKeyRemoved) return kKeyRemovedText;
  if (outcome == SurveyOutcome::kKeyDidNotAnswer) return kKeyDidNotAnswerText;
  return nullptr;
}

// The same, told from what the key did in the job: a key that refused every INIT with a CTAPHID
// error (busy with another application, say) is named as refusing, with the error, rather than
// as not answering. Empty for the outcomes that are no failure.
std::string KeyFailureText(SurveyOutcome outcome, const transport::KeyResponse& response);

// The hardware list's row, after the authenticatorGetInfo rows, for a key of another maker: the
// maker's own queries and the configuration read were not sent to it.
inline constexpr char kMakerSpecificRowsCaption[] = "Maker-specific rows";
inline constexpr char kMakerSpecificRowsSkipped[] = "skipped: not this maker's key";

// The survey of the key behind `session`: selects a key (the first FIDO interface unless both id
// texts are given), then asks it for the vendor applets, authenticatorGetInfo and the
// configuration block, and returns what it found with the outcome. A key of another maker (kept
// by HidDeviceList::SetAcceptAnyVendor) is asked for authenticatorGetInfo only. It shows
// nothing and writes no list; the caller renders the report and tells the user the outcome.
//
// `pick`, when given, sees the fresh enumeration before the selection and may name the path of
// the key to survey instead (HidDeviceList::ChooseKey); nullopt leaves the selection to the ids.
//
// `identified`, when given, hears of the report once the key's identity is known, before the key
// is asked anything: a window shows that much while a slow key answers.
using KeyPicker = std::function<std::optional<std::string>(const transport::HidDeviceList&)>;
using SurveyProgress = std::function<void(const model::KeyReport&)>;
model::KeyReport GetDeviceState(transport::HidDeviceList& session, const std::string& vendorIdText,
                                const std::string& productIdText, const KeyPicker& pick = {},
                                const SurveyProgress& identified = {});

}  // namespace tolvane::survey
