#pragma once

#include <functional>
#include <optional>
#include <string>

#include "model/window_state.h"
#include "transport/hid_device_list.h"

namespace tolvane::survey {

// How a survey went, decided by what the key did rather than by what the lists hold: the
// identity rows are written before the key is asked anything.
enum class SurveyOutcome {
  kNoKey,            // no complete device record: every list stays empty
  kSurveyed,         // the key allocated a channel and answered, and never went unresponsive
  kKeyDidNotAnswer,  // a key is there, but it gave no answer, or stopped answering
  kKeyRemoved,       // the key was pulled out (a read or write on it failed) during the survey
};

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

// The survey of the key behind `session`: empties the four lists and forgets the last survey's
// AAGUID, PIN flag and certificate files, selects a key (the first FIDO interface unless both id
// texts are given), then writes the tips rows, the identity and vendor rows, the
// authenticatorGetInfo rows and the configuration report. A key of another maker (kept by
// HidDeviceList::SetAcceptAnyVendor) gets the identity and authenticatorGetInfo rows only. It
// shows nothing itself; the caller tells the user about the outcome.
//
// `pick`, when given, sees the fresh enumeration before the selection and may name the path of
// the key to survey instead (HidDeviceList::ChooseKey); nullopt leaves the selection to the ids.
using KeyPicker = std::function<std::optional<std::string>(const transport::HidDeviceList&)>;
SurveyOutcome GetDeviceState(transport::HidDeviceList& session, model::WindowState& state,
                             const std::string& vendorIdText, const std::string& productIdText,
                             const KeyPicker& pick = {});

}  // namespace tolvane::survey
