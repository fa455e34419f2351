#pragma once

namespace tolvane::model {

// The row at the top of each certificate list that offers the fetch, and the question a
// double-click on it asks.
inline constexpr char kTipsItem[] = "Tips";
inline constexpr char kTipsText[] =
    "Double click and press button/verify fingerprint to fetch certifications!";

}  // namespace tolvane::model
