#pragma once

#include <string>

#include "attestation/fetch_target.h"
#include "ui/survey_status.h"
#include "ui/window_command.h"

namespace tolvane::ui {

// What both windows say in their status lines about a job on the key; the texts are the same
// whatever toolkit draws them.
inline constexpr char kTouchText[] =
    "Touch your security key or verify your fingerprint\xE2\x80\xA6";
inline constexpr char kCancellingText[] = "Cancelling\xE2\x80\xA6";
inline constexpr char kCancelledText[] = "Cancelled.";

// The status line while a command runs; empty for the metadata page, which opens at once.
std::string JobCaption(WindowCommand command);

// The status line once a fetch (kFetchFido2 or kFetchU2f) has ended, as the survey's says what
// it found: how many certificates came from `keyName` and when, or why none did. Empty for any
// other command.
std::string FetchStatusText(WindowCommand fetch, const attestation::FetchResult& result,
                            const std::string& keyName, TimeOfDay at);

}  // namespace tolvane::ui
