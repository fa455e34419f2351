#pragma once

#include <string_view>

namespace tolvane::base {

// Writes one diagnostic line to stderr when TOLVANE_TRACE=1 is set, and nothing otherwise.
// Never pass a PIN, a PIN hash, a shared secret or a token: traces are for flow, not data.
void Trace(std::string_view line);

// True when tracing is on (read once from the environment).
bool TraceEnabled();

}  // namespace tolvane::base
