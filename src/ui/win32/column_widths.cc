#include "ui/win32/column_widths.h"

#include <algorithm>

namespace tolvane::ui::win32 {

std::vector<int> ColumnWidths(std::span<const model::ReportColumn> columns, int clientWidth) {
  // The tenth first, then the multiple: the columns of a 1003 list (1+1+2+2+5 tenths) overrun
  // the client area by a tenth, as they always did, and the list scrolls sideways for it.
  const int tenth = std::max(clientWidth, 0) / 10;
  std::vector<int> widths;
  widths.reserve(columns.size());
  for (const model::ReportColumn& column : columns) {
    widths.push_back(tenth * std::max(column.tenths, 0));
  }
  return widths;
}

}  // namespace tolvane::ui::win32
