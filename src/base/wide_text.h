#pragma once

#include <string>
#include <string_view>

namespace tolvane::base {

// UTF-8 and UTF-16 at the edge of the Windows API. The logic keeps text as UTF-8 std::string;
// these convert it for the wide (W) functions and back. Invalid input becomes U+FFFD, never a
// failure, so a broken name from the system still shows up as something.
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

}  // namespace tolvane::base
