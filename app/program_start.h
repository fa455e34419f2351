#pragma once

#include <string>
#include <vector>

namespace tolvane::app {

// The program's arguments as UTF-8. On POSIX they are argv itself; on Windows they are read from
// the wide command line (CommandLineToArgvW), since the narrow argv is in the ANSI code page and
// loses every character outside it, a file name with "ä" or "鍵" included.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Standard output and error carry bytes as they are: on Windows they are put in binary mode (no
// CRLF in JSON or PEM) and a console is told to show them as UTF-8. Nothing to do on POSIX.
void PrepareStandardOutput();

}  // namespace tolvane::app
