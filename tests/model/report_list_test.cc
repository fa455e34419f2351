/*
 * Tests a two-column report list. Rows are numbered from zero as they are appended, and the
 * numbering restarts after Clear. Cells outside the list read empty and ignore writes. Assign fits
 * each row to the columns and pairs it with a tag, and InsertRow shifts the tags below it. The
 * observer is called once per change.
 */
#include "model/report_list.h"

#include <gtest/gtest.h>

namespace tolvane::model {
namespace {

ReportList MakeList() {
  // Two columns, so 0 and 1 are the only valid column indices.
  return ReportList(kFido2ListId, {{"Item", 3}, {"Value", 7}});
}

TEST(ReportListTest, AppendNumbersRowsFromZeroAndRestartsAfterClear) {
  ReportList list = MakeList();
  EXPECT_EQ(list.AppendRow("a"), 0);
  EXPECT_EQ(list.AppendRow("b"), 1);
  list.Clear();
  EXPECT_EQ(list.RowCount(), 0);
  EXPECT_EQ(list.AppendRow("c"), 0);
}

TEST(ReportListTest, CellsOutsideTheListReadEmptyAndAreNotWritten) {
  ReportList list = MakeList();
  const int row = list.AppendRow("Item");
  list.SetCellText(row, 1, "value");
  list.SetCellText(row, 0, "not column 0");  // column 0 is fixed when the row is made
  list.SetCellText(row, 2, "no such column");
  list.SetCellText(5, 1, "no such row");
  EXPECT_EQ(list.GetCellText(row, 0), "Item");
  EXPECT_EQ(list.GetCellText(row, 1), "value");
  // Row -1 and row 1 lie outside the single row 0, so both read empty.
  EXPECT_EQ(list.GetCellText(-1, 0), "");
  EXPECT_EQ(list.GetCellText(1, 0), "");
  EXPECT_EQ(list.Snapshot(), std::vector<ReportList::Row>({{"Item", "value"}}));
}

TEST(ReportListTest, AssignReplacesRowsAndTagsAsOneChange) {
  ReportList list = MakeList();
  list.AppendRow("old");
  int changes = 0;
  list.SetObserver([&changes] { ++changes; });
  const RowTag tips{RowRole::kTips, -1};
  const RowTag base64{RowRole::kCertificateBase64, 1};
  // A row too long is cut to the columns, one too short padded; a missing tag is plain.
  list.Assign({{"Tips", "text", "extra"}, {"Base64 encode"}, {"plain", "x"}}, {tips, base64});
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(list.Snapshot(), std::vector<ReportList::Row>(
                                 {{"Tips", "text"}, {"Base64 encode", ""}, {"plain", "x"}}));
  // The third row was given no tag, so it takes the default RowTag.
  EXPECT_EQ(list.Tags(), std::vector<RowTag>({tips, base64, RowTag{}}));
  EXPECT_EQ(list.TagAt(1), base64);
  EXPECT_EQ(list.TagAt(-1), RowTag{});
  // An index one past the last row also gives the default tag.
  EXPECT_EQ(list.TagAt(3), RowTag{});
}

TEST(ReportListTest, InsertedRowsAreAppendedPlainAndMoveTheTagsBelow) {
  ReportList list = MakeList();
  list.Assign({{"Tips", "t"}}, {{RowRole::kTips, -1}});
  list.InsertRow(0, "above");
  list.AppendRow("below", "v");
  // InsertRow at 0 adds an untagged row and moves the Tips tag to index 1; AppendRow adds another
  // untagged row at index 2.
  EXPECT_EQ(list.TagAt(0), RowTag{});
  EXPECT_EQ(list.TagAt(1).role, RowRole::kTips);
  EXPECT_EQ(list.TagAt(2), RowTag{});
  list.Clear();
  EXPECT_TRUE(list.Tags().empty());
}

TEST(ReportListTest, ObserverHearsEveryChange) {
  ReportList list = MakeList();
  int changes = 0;
  list.SetObserver([&changes] { ++changes; });
  list.SetCellText(list.AppendRow("a"), 1, "b");
  list.Clear();
  // AppendRow, SetCellText and Clear count as one change each, three in all.
  EXPECT_EQ(changes, 3);
}

}  // namespace
}  // namespace tolvane::model
