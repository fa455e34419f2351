/*
 * Turns report lists into clipboard text and JSON. The tab-separated form flattens each cell to
 * one line before joining; the JSON form writes the list's id, its column titles and one snapshot
 * of its rows, quoting every cell through JsonString.
 */
#include "report/list_copy.h"

#include "report/report_output.h"

namespace tolvane::report {
namespace {

// Tab, LF and CR are replaced one for one, so "a\r\nb" becomes "a  b" with two spaces.
std::string OneLineCell(const std::string& cell) {
  std::string out = cell;
  for (char& c : out) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

std::string JsonArray(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ", ";
    out += JsonString(texts[i]);
  }
  return out + "]";
}

}  // namespace

std::string RowsAsTabSeparated(const std::vector<model::ReportList::Row>& rows) {
  std::string out;
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += '\t';
      out += OneLineCell(row[i]);
    }
    out += '\n';
  }
  return out;
}

std::string ListAsJson(const model::ReportList& list) {
  std::vector<std::string> titles;
  for (const auto& column : list.columns()) titles.push_back(column.title);
  std::string out = "{\"list\": " + std::to_string(list.id()) +
                    ", \"columns\": " + JsonArray(titles) + ", \"rows\": [";
  // One locked copy of all rows, so a worker writing the list meanwhile cannot leave the output
  // with a mix of old and new rows.
  const auto rows = list.Snapshot();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out += ", ";
    out += JsonArray(rows[i]);
  }
  return out + "]}\n";
}

}  // namespace tolvane::report
