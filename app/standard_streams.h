#pragma once

#include <cstdio>
#include <string_view>

#include "exit_codes.h"

namespace tolvane::app {

// Makes sure descriptors 0, 1 and 2 are open before anything else opens a file or a socket:
// otherwise the next socket takes a closed one's number, and the PIN is read from it or the
// report written into it. A closed one gets /dev/null opened the other way round (standard input
// for writing, standard output and error for reading), so it keeps failing the way the closed
// descriptor did. False when /dev/null (NUL on Windows) cannot be opened.
bool SecureStandardDescriptors();

// Writes all of `text` to `stream`; false when it could not. The reason of a failure on standard
// output is kept for FinishOutput.
bool WriteText(std::FILE* stream, std::string_view text);

// The last step of the program: flushes and closes standard output and flushes standard error.
// When any write to either failed, says so in one line on standard error (if that still works)
// and returns kExitOutputFailed; otherwise returns `status`.
int FinishOutput(int status);

}  // namespace tolvane::app
