/*
 * Lays out one list row as title-then-cell blocks, one per column, joined by blank lines.
 */
#include "ui/row_detail.h"

#include <algorithm>

namespace tolvane::ui {

std::string RowDetailText(const std::vector<std::string>& titles,
                          const std::vector<std::string>& cells) {
  std::string text;
  // The longer list sets the count: titles {A,B} with cells {x} give "A\nx\n\nB\n", the missing
  // cell left empty.
  const size_t count = std::max(titles.size(), cells.size());
  for (size_t i = 0; i < count; ++i) {
    if (!text.empty()) text += "\n\n";
    text += i < titles.size() ? titles[i] : std::string();
    text += '\n';
    text += i < cells.size() ? cells[i] : std::string();
  }
  return text;
}

}  // namespace tolvane::ui
