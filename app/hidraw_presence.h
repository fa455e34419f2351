#pragma once

#include <string>

namespace tolvane::app {

// Where the system's device nodes are; hidraw nodes are Linux's, elsewhere there is nothing to
// look at (and an empty directory name gives no hint).
#ifdef __linux__
inline constexpr char kDeviceDirectory[] = "/dev";
#else
inline constexpr char kDeviceDirectory[] = "";
#endif

// The line that follows "No FIDO key found." when `deviceDirectory` (the system's /dev) can be
// read and holds no hidraw node at all: then no key, of any maker, is visible to anyone, and the
// per-interface explanations have nothing to say. Empty otherwise, and where the directory
// cannot be read (Windows has none).
std::string NoHidrawNodeHint(const std::string& deviceDirectory);

}  // namespace tolvane::app
