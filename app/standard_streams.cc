#include "standard_streams.h"

#include <cerrno>
#include <cstring>

namespace tolvane::app {

namespace {

// Why the first failed write to standard output failed (stdio's error flag keeps only that it
// did). Standard output is one per process, and so is this.
int stdoutError = 0;

}  // namespace

bool WriteText(std::FILE* stream, std::string_view text) {
  if (text.empty()) return std::ferror(stream) == 0;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stream) == text.size()) return true;
  if (stream == stdout && stdoutError == 0) stdoutError = errno != 0 ? errno : EIO;
  return false;
}

int FinishOutput(int status) {
  bool outputFailed = std::ferror(stdout) != 0;
  errno = 0;
  // Closing flushes what is still buffered; a file system may report a failed write only here.
  if (std::fclose(stdout) != 0 && !outputFailed) {
    outputFailed = true;
    stdoutError = errno != 0 ? errno : EIO;
  }
  if (outputFailed) {
    std::fprintf(stderr, "tolvane: could not write to standard output: %s\n",
                 std::strerror(stdoutError != 0 ? stdoutError : EIO));
  }
  const bool errorsFailed = std::fflush(stderr) != 0 || std::ferror(stderr) != 0;
  return outputFailed || errorsFailed ? kExitOutputFailed : status;
}

}  // namespace tolvane::app
