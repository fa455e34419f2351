#pragma once

// Runs a shell command line and keeps what the program wrote and how it ended, for tests of the
// shipped program (POSIX: popen).

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace tolvane::test_support {

struct ProgramRun {
  int exitCode = -1;  // -1: it could not be started, or a signal ended it
  std::string out;
  std::string err;
};

// `command` must send its standard error to `errPath` (the pipe carries standard output only).
inline ProgramRun RunShellCommand(const std::string& command, const std::string& errPath) {
  ProgramRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
  const int status = ::pclose(pipe);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  std::ifstream err(errPath);
  run.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
  return run;
}

}  // namespace tolvane::test_support
