#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "exit_codes.h"
#include "window_launch.h"

namespace tolvane::app {
namespace {

// The directory this executable was started from, with its trailing slash; empty when the link
// cannot be read.
std::string OwnDirectory() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path));
  // A path that fills the buffer may have been cut; it is not used.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof(path)) return {};
  const std::string self(path, static_cast<size_t>(n));
  const size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash + 1);
}

}  // namespace

int ExecWindow(char** argv) {
  // Nothing has been written yet, but a buffered byte would be lost with this image.
  std::fflush(nullptr);
  const std::string directory = OwnDirectory();
  if (!directory.empty()) {
    const std::string beside = directory + kWindowProgram;
    ::execv(beside.c_str(), argv);
    // Only a missing program sends the search on; one that is there and fails is the answer.
    if (errno != ENOENT && errno != ENOTDIR) {
      std::fprintf(stderr, "tolvane: cannot start %s: %s\n", beside.c_str(), std::strerror(errno));
      return kExitUsage;
    }
  }
  ::execvp(kWindowProgram, argv);
  if (errno == ENOENT) {
    std::fprintf(stderr,
                 "tolvane: the window program (%s) is not installed; 'tolvane report' prints "
                 "the same lists.\n",
                 kWindowProgram);
  } else {
    std::fprintf(stderr, "tolvane: cannot start %s: %s\n", kWindowProgram, std::strerror(errno));
  }
  return kExitUsage;
}

}  // namespace tolvane::app
