/*
 * Checks the two copy formats of a report list: RowsAsTabSeparated turns rows into lines of
 * tab-separated cells, and ListAsJson gives an object holding the list's id, its column names and
 * its rows, which must parse as JSON.
 */
#include "report/list_copy.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace tolvane::report {
namespace {

TEST(ListCopyTest, RowsAreLinesOfTabSeparatedCellsWhateverTheCellsHold) {
  struct Case {
    const char* what;
    std::vector<model::ReportList::Row> rows;
    std::string text;
  };
  // Each tab, line feed or carriage return inside a cell becomes one space, so "c\nd\r" gives "c d
  // "; each row ends with a line break, and no rows give an empty string.
  const Case cases[] = {
      {"none", {}, ""},
      {"two rows", {{"VID", "1915"}, {"PID", "521F"}}, "VID\t1915\nPID\t521F\n"},
      {"empty cells keep their place", {{"81", "", "", "Product name"}}, "81\t\t\tProduct name\n"},
      {"tabs and line breaks in a cell", {{"a\tb", "c\nd\r"}}, "a b\tc d \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RowsAsTabSeparated(c.rows), c.text);
  }
}

TEST(ListCopyTest, AListAsJsonHoldsItsIdColumnsAndRowsAsValidUtf8) {
  model::ReportList list(model::kHardwareListId, {{"Item", 3}, {"Value", 7}});
  list.SetCellText(list.AppendRow("Device name"), 1, "Key \"K30\"\x01");
  list.SetCellText(list.AppendRow("Bad \xFF bytes"), 1, "");

  const auto json = nlohmann::json::parse(ListAsJson(list));
  EXPECT_EQ(json["list"], model::kHardwareListId);
  EXPECT_EQ(json["columns"], nlohmann::json({"Item", "Value"}));
  ASSERT_EQ(json["rows"].size(), 2u);
  // Quotes and the control character come back unchanged after the JSON round trip.
  EXPECT_EQ(json["rows"][0], nlohmann::json({"Device name", "Key \"K30\"\x01"}));
  // The invalid byte comes back as the replacement character, so the output still parses as UTF-8.
  EXPECT_EQ(json["rows"][1], nlohmann::json({"Bad \xEF\xBF\xBD bytes", ""}));
}

TEST(ListCopyTest, AnEmptyListIsAnEmptyRowArray) {
  model::ReportList list(model::kFido2ListId, {{"Item", 3}, {"Value", 7}});
  EXPECT_EQ(nlohmann::json::parse(ListAsJson(list))["rows"], nlohmann::json::array());
}

}  // namespace
}  // namespace tolvane::report
