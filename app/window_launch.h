#pragma once

namespace tolvane::app {

// The window is a program of its own, so that the command line loads none of its libraries.
inline constexpr char kWindowProgram[] = "tolvane-window";

// Replaces this process with the window program, passing `argv` on unchanged. The program is
// looked for beside this one (the directory of /proc/self/exe) first, then on PATH. Returns only
// when it could not be started, after saying why on standard error; the result is then the exit
// code. On Windows tolvane-window.exe beside tolvane.exe is started with the same arguments and
// waited for, and its exit code is returned.
int ExecWindow(char** argv);

}  // namespace tolvane::app
