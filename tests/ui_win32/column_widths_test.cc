#include "ui/win32/column_widths.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvane::ui::win32 {
namespace {

const std::vector<model::ReportColumn> kItemValue = {{"Item", 3}, {"Value", 7}};
const std::vector<model::ReportColumn> kConfiguration = {
    {"Tag", 1}, {"Length", 1}, {"Value", 2}, {"Tag Definition", 2}, {"Value Definition", 5}};

TEST(ColumnWidthsTest, TenthsOfTheClientWidthRoundedDownFirst) {
  struct Case {
    const std::vector<model::ReportColumn>* columns;
    int clientWidth;
    std::vector<int> widths;
  };
  const Case cases[] = {
      {&kItemValue, 1000, {300, 700}},
      // 1009 / 10 = 100: the nine pixels left over stay unused, as in the classic list.
      {&kItemValue, 1009, {300, 700}},
      {&kConfiguration, 1000, {100, 100, 200, 200, 500}},
      {&kConfiguration, 57, {5, 5, 10, 10, 25}},
      // Narrower than ten pixels, or a minimised list reporting nothing (or less): no width.
      {&kItemValue, 9, {0, 0}},
      {&kItemValue, 0, {0, 0}},
      {&kItemValue, -40, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColumnWidths(*c.columns, c.clientWidth), c.widths) << c.clientWidth;
  }
}

TEST(ColumnWidthsTest, FollowsTheListsOwnColumns) {
  EXPECT_TRUE(ColumnWidths({}, 800).empty());
  const std::vector<model::ReportColumn> odd = {{"A", 0}, {"B", -2}, {"C", 10}};
  EXPECT_EQ(ColumnWidths(odd, 800), (std::vector<int>{0, 0, 800}));
}

}  // namespace
}  // namespace tolvane::ui::win32
