#include "model/report_list.h"

#include <gtest/gtest.h>

namespace tolvane::model {
namespace {

ReportList MakeList() {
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
  EXPECT_EQ(list.GetCellText(-1, 0), "");
  EXPECT_EQ(list.GetCellText(1, 0), "");
  EXPECT_EQ(list.Snapshot(), std::vector<ReportList::Row>({{"Item", "value"}}));
}

TEST(ReportListTest, TipsRowsOfBothCertificationLists) {
  ReportList fido2 = MakeList();
  ReportList u2f(kU2fListId, {{"Item", 3}, {"Value", 7}});
  ShowFido2Tips(fido2);
  ShowU2fTips(u2f);
  const ReportList::Row tips = {"Tips",
                                "Double click and press button/verify fingerprint to fetch "
                                "certifications!"};
  EXPECT_EQ(fido2.Snapshot(), std::vector<ReportList::Row>({tips}));
  EXPECT_EQ(u2f.Snapshot(), std::vector<ReportList::Row>({tips, {" ", " "}}));
}

TEST(ReportListTest, ObserverHearsEveryChange) {
  ReportList list = MakeList();
  int changes = 0;
  list.SetObserver([&changes] { ++changes; });
  list.SetCellText(list.AppendRow("a"), 1, "b");
  list.Clear();
  EXPECT_EQ(changes, 3);
}

}  // namespace
}  // namespace tolvane::model
