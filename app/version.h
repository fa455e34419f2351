#pragma once

namespace tolvane::app {

// The version `tolvane --version` prints and recordings carry.
inline constexpr char kVersionText[] = "1.0";

}  // namespace tolvane::app
