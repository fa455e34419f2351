#pragma once

#include "tolvane_version.h"

namespace tolvane::app {

// The version `tolvane --version` prints and recordings carry: the package's.
inline constexpr char kVersionText[] = TOLVANE_VERSION_TEXT;
// The About box has always read "Tolvane, Version 1.0"; its words stay as they are.
inline constexpr char kAboutVersionText[] = "1.0";

}  // namespace tolvane::app
