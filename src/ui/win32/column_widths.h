#pragma once

#include <span>
#include <vector>

#include "model/report_list.h"

namespace tolvane::ui::win32 {

// The pixel width of each column of a report list whose client area is `clientWidth` pixels
// wide: a tenth of the width (rounded down) times the column's tenths, so the columns follow the
// list when the window is resized. A negative width counts as zero.
std::vector<int> ColumnWidths(std::span<const model::ReportColumn> columns, int clientWidth);

}  // namespace tolvane::ui::win32
