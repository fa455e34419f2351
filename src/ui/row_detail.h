#pragma once

#include <string>
#include <vector>

namespace tolvane::ui {

// The whole of one list row, for the window's "Show value" view: each column's title on a line
// of its own, then that cell's text in full, a blank line between columns. A window shows it in
// a read-only text box, so a value cut off at the column's edge (a public key, a certificate in
// Base64) can be read and selected.
std::string RowDetailText(const std::vector<std::string>& titles,
                          const std::vector<std::string>& cells);

}  // namespace tolvane::ui
