#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::app {

// One argument written so that the Microsoft C runtime and CommandLineToArgvW read it back
// unchanged: as it is when it has no blank, tab, newline or quote and is not empty; otherwise in
// quotes, with each run of backslashes before a quote (or before the closing quote) doubled and
// the quote escaped.
std::string QuoteWindowsArgument(std::string_view argument);

// The command line CreateProcessW gets for `program` and `arguments`: the program in quotes (a
// Windows path holds no quote, and the first token is read without backslash escapes), then
// each argument quoted as above, separated by one blank.
std::string WindowsCommandLine(std::string_view program, const std::vector<std::string>& arguments);

}  // namespace tolvane::app
