#pragma once

#include <string_view>

#include "model/report_list.h"

namespace tolvane::fuzz {

// The simulated key's AAGUID as the survey records it, for targets that start from a surveyed key.
inline constexpr char kDemoAaguidText[] = "7D1F3C52A84E4B219C0D6E15F293B840";

// Stops the run with `what` when an invariant fails, so libFuzzer keeps the input.
[[noreturn]] void Fail(const char* what);

inline void Check(bool condition, const char* what) {
  if (!condition) Fail(what);
}

// Well-formed UTF-8 (RFC 3629): no overlong forms, surrogates or code points past U+10FFFF.
bool IsValidUtf8(std::string_view text);

// True when `text` (valid UTF-8) holds a C0 control, DEL or a C1 control (U+0080-U+009F).
bool HasControlCharacter(std::string_view text);

// Every cell of every row is valid UTF-8 without control characters: key bytes must never reach
// a list unsanitised, and none of our own texts needs a control character.
void CheckListText(const model::ReportList& list);

// Points TMPDIR at a fresh directory of this process, removed at exit, so that the certificate
// files the renderers write neither pile up in /tmp nor meet another run's files.
void UsePrivateTempDir();

}  // namespace tolvane::fuzz
