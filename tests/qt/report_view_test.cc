#include "ui/qt/report_view.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <thread>

#include "qt/qt_test_support.h"
#include "ui/qt/report_model.h"

namespace tolvane::ui::qt {
namespace {

QString Cell(const ReportView& view, int row, int column) {
  return view.model()->index(row, column).data().toString();
}

class ReportViewTest : public ::testing::Test {
 protected:
  void SetUp() override { qt_test::App(); }

  model::ReportList itemValue_{model::kFido2ListId, {{"Item", 3}, {"Value", 7}}};
  model::ReportList keyInfo_{
      model::kKeyInfoListId,
      {{"Tag", 1}, {"Length", 1}, {"Value", 2}, {"Tag Definition", 2}, {"Value Definition", 5}}};
};

TEST_F(ReportViewTest, ColumnsFollowTheListsTenthsThroughResizes) {
  for (model::ReportList* list : {&itemValue_, &keyInfo_}) {
    ReportView view(*list);
    view.show();
    for (const int width : {640, 1003, 1500}) {
      SCOPED_TRACE(width);
      view.resize(width, 300);
      ASSERT_TRUE(qt_test::WaitFor([&] { return view.viewport()->width() > 0; }));
      QCoreApplication::processEvents();
      const int tenth = view.viewport()->width() / 10;
      ASSERT_EQ(view.model()->columnCount(), static_cast<int>(list->columns().size()));
      for (int i = 0; i < static_cast<int>(list->columns().size()); ++i) {
        EXPECT_EQ(view.model()->headerData(i, Qt::Horizontal).toString().toStdString(),
                  list->columns()[i].title);
        EXPECT_EQ(view.columnWidth(i), tenth * list->columns()[i].tenths) << "column " << i;
      }
    }
  }
}

TEST_F(ReportViewTest, RowsWrittenOnAnotherThreadShowInOrderUnsorted) {
  ReportView view(itemValue_);
  std::thread writer([&] {
    for (const char* item : {"Zeta", "Alpha", "Mid"}) {
      const int row = itemValue_.AppendRow(item);
      itemValue_.SetCellText(row, 1, std::string("value of ") + item);
    }
  });
  writer.join();
  ASSERT_TRUE(qt_test::WaitFor([&] { return view.model()->rowCount() == 3; }));
  ASSERT_TRUE(qt_test::WaitFor([&] { return Cell(view, 2, 1) == "value of Mid"; }));
  EXPECT_EQ(Cell(view, 0, 0), "Zeta");
  EXPECT_EQ(Cell(view, 1, 0), "Alpha");
  EXPECT_EQ(Cell(view, 2, 0), "Mid");
  EXPECT_EQ(Cell(view, 0, 1), "value of Zeta");
  EXPECT_FALSE(view.isSortingEnabled());
  EXPECT_EQ(view.selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_TRUE(view.showGrid());
  EXPECT_EQ(view.editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(ReportViewTest, SelectionSurvivesAppendsAndClearEmptiesTheView) {
  ReportView view(itemValue_);
  itemValue_.AppendRow("first");
  itemValue_.AppendRow("second");
  ASSERT_TRUE(qt_test::WaitFor([&] { return view.model()->rowCount() == 2; }));
  view.selectRow(1);

  itemValue_.AppendRow("third");
  itemValue_.SetCellText(0, 1, "changed");
  ASSERT_TRUE(qt_test::WaitFor([&] { return Cell(view, 0, 1) == "changed"; }));
  EXPECT_EQ(view.model()->rowCount(), 3);
  ASSERT_TRUE(view.selectionModel()->currentIndex().isValid());
  EXPECT_EQ(view.selectionModel()->currentIndex().row(), 1);

  // Cleared and rewritten with the same number of rows: the texts are the new ones.
  itemValue_.Clear();
  for (const char* item : {"a", "b", "c"}) itemValue_.AppendRow(item);
  ASSERT_TRUE(qt_test::WaitFor([&] { return Cell(view, 0, 0) == "a"; }));
  EXPECT_EQ(Cell(view, 2, 0), "c");
  EXPECT_EQ(Cell(view, 0, 1), "");

  itemValue_.Clear();
  ASSERT_TRUE(qt_test::WaitFor([&] { return view.model()->rowCount() == 0; }));
}

TEST_F(ReportViewTest, DoubleClickGivesTheRowHitOrMinusOne) {
  for (const char* item : {"r0", "r1", "r2"}) itemValue_.AppendRow(item);
  ReportView view(itemValue_);
  view.resize(600, 300);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  QSignalSpy spy(&view, &ReportView::rowDoubleClicked);

  const QPoint onRow1 = view.visualRect(view.model()->index(1, 1)).center();
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, onRow1);
  QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, onRow1);
  const QPoint belowRows(20, view.viewport()->height() - 5);
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, belowRows);
  QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, belowRows);

  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
  EXPECT_EQ(spy.at(1).at(0).toInt(), -1);
}

}  // namespace
}  // namespace tolvane::ui::qt
