#pragma once

#include <string>
#include <vector>

#include "model/report_list.h"

namespace tolvane::report {

// Rows of a list as text for the clipboard: one line per row, cells separated by tabs. A tab or
// line break inside a cell becomes a space, so every row stays one line of its columns.
std::string RowsAsTabSeparated(const std::vector<model::ReportList::Row>& rows);

// One list as JSON: {"list": ID, "columns": [...], "rows": [[...], ...]}, valid UTF-8 whatever
// the cells hold.
std::string ListAsJson(const model::ReportList& list);

}  // namespace tolvane::report
