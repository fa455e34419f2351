#pragma once

#include <string>

namespace tolvane::ui::qt {

// Free of Qt, so that the window program can say the same when no display is set at all.

// The one line a window that cannot reach its display prints instead of Qt's abort.
std::string CannotOpenDisplayText();

// Held while QApplication starts its platform plugin. Qt reports an unreachable display as
// warnings followed by a fatal message, and then aborts the process ("Reinstalling the
// application may fix this problem"). While the guard lives, Qt's messages are held back; a
// fatal one prints CannotOpenDisplayText() alone and ends the process with `exitCode` (nothing
// has been written to standard output yet). When the guard goes, the messages it held are
// printed as Qt would have printed them.
class PlatformStartGuard {
 public:
  explicit PlatformStartGuard(int exitCode);
  ~PlatformStartGuard();
  PlatformStartGuard(const PlatformStartGuard&) = delete;
  PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;
};

}  // namespace tolvane::ui::qt
