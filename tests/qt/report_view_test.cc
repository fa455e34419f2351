/*
 * Exercises ReportView and ReportModel against a model::ReportList. It covers column widths
 * derived from each column's tenths, rows written from another thread, selection across appends,
 * and double-click and Enter signalling a row. It also covers the context menu and Ctrl+C copying,
 * and tooltip wrapping. Because list changes reach the model only through the event loop, each
 * test waits with WaitFor until the model shows the expected rows or text before checking.
 */
#include "ui/qt/report_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "qt/qt_test_support.h"
#include "ui/qt/report_model.h"

namespace tolvane::ui::qt {
namespace {

// Reads the display text of a cell through the view's model, so it sees only what has already
// reached the view.
QString Cell(const ReportView& view, int row, int column) {
  return view.model()->index(row, column).data().toString();
}

class ReportViewTest : public ::testing::Test {
 protected:
  void SetUp() override { qt_test::App(); }

  // The item/value list's tenths sum to exactly 10; the key info list's sum to 1+1+2+2+5 = 11,
  // which exercises the other branch of the width rule.
  model::ReportList itemValue_{model::kFido2ListId, {{"Item", 3}, {"Value", 7}}};
  model::ReportList keyInfo_{
      model::kKeyInfoListId,
      {{"Tag", 1}, {"Length", 1}, {"Value", 2}, {"Tag Definition", 2}, {"Value Definition", 5}}};
};

// For a 997-pixel viewport, the item/value widths are 997/10*3 = 297 and 99*7 = 693, summing to
// 990. The same viewport gives key info widths of 90, 90, 181, 181 and 453, summing to 995, so in
// both cases the total stays within the visible width.
TEST_F(ReportViewTest, ColumnsFollowTheListsTenthsThroughResizes) {
  for (model::ReportList* list : {&itemValue_, &keyInfo_}) {
    ReportView view(*list);
    view.show();
    for (const int width : {640, 1003, 1500}) {
      SCOPED_TRACE(width);
      view.resize(width, 300);
      // Showing and resizing take effect through the event loop, so the test waits for a real
      // viewport width and then lets the resize events run before it reads the column widths.
      ASSERT_TRUE(qt_test::WaitFor([&] { return view.viewport()->width() > 0; }));
      QCoreApplication::processEvents();
      const int visible = view.viewport()->width();
      int parts = 0;
      for (const auto& column : list->columns()) parts += column.tenths;
      ASSERT_EQ(view.model()->columnCount(), static_cast<int>(list->columns().size()));
      int sum = 0;
      for (int i = 0; i < static_cast<int>(list->columns().size()); ++i) {
        EXPECT_EQ(view.model()->headerData(i, Qt::Horizontal).toString().toStdString(),
                  list->columns()[i].title);
        // Tenths of the width; eleven tenths (the key info list) are shared out in elevenths.
        const int expected = parts > 10 ? visible * list->columns()[i].tenths / parts
                                        : visible / 10 * list->columns()[i].tenths;
        EXPECT_EQ(view.columnWidth(i), expected) << "column " << i;
        sum += view.columnWidth(i);
      }
      EXPECT_LE(sum, visible);
    }
  }
}

// The rows are written on another thread and read here only through the model; they keep the order
// they were appended in (Zeta, Alpha, Mid), which also shows that no sorting is applied.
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
  // The row count can catch up before the last cell text does, so the test waits for the last
  // row's value as well.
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

  // The append and the edit both happen after row 1 was selected; the current index must still be
  // row 1 once the edit shows.
  itemValue_.AppendRow("third");
  itemValue_.SetCellText(0, 1, "changed");
  ASSERT_TRUE(qt_test::WaitFor([&] { return Cell(view, 0, 1) == "changed"; }));
  EXPECT_EQ(view.model()->rowCount(), 3);
  ASSERT_TRUE(view.selectionModel()->currentIndex().isValid());
  EXPECT_EQ(view.selectionModel()->currentIndex().row(), 1);

  // Cleared and rewritten with the same number of rows: the texts are the new ones.
  itemValue_.Clear();
  for (const char* item : {"a", "b", "c"}) itemValue_.AppendRow(item);
  // The new rows set no value, so an empty value cell shows the old texts were not kept just
  // because the row count matched.
  ASSERT_TRUE(qt_test::WaitFor([&] { return Cell(view, 0, 0) == "a"; }));
  EXPECT_EQ(Cell(view, 2, 0), "c");
  EXPECT_EQ(Cell(view, 0, 1), "");

  itemValue_.Clear();
  ASSERT_TRUE(qt_test::WaitFor([&] { return view.model()->rowCount() == 0; }));
}

// Only double-clicks emit the signal: the row under the point gives its index, and the point 5
// pixels above the bottom of the 300-pixel view, below the three rows, gives -1.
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

// Return and Enter each emit the current row, 1; Ctrl+Return emits nothing, so the signal count is
// two.
TEST_F(ReportViewTest, EnterActsOnTheCurrentRowLikeADoubleClick) {
  for (const char* item : {"r0", "r1"}) itemValue_.AppendRow(item);
  ReportView view(itemValue_);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  ASSERT_TRUE(qt_test::WaitFor([&] { return view.model()->rowCount() == 2; }));
  QSignalSpy spy(&view, &ReportView::rowDoubleClicked);

  view.setCurrentIndex(view.model()->index(1, 0));
  QTest::keyClick(&view, Qt::Key_Return);
  QTest::keyClick(&view, Qt::Key_Enter);
  // With a modifier it is not the plain Enter of a list.
  QTest::keyClick(&view, Qt::Key_Return, Qt::ControlModifier);

  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
  EXPECT_EQ(spy.at(1).at(0).toInt(), 1);
}

class ReportViewCopyTest : public ReportViewTest {
 protected:
  // Three rows, the last holding a tab inside its value, which lets the copy tests show how a tab
  // in the text is treated; the view is shown and must reach three rows before any menu is built.
  void SetUp() override {
    ReportViewTest::SetUp();
    for (const auto& [item, value] :
         {std::pair{"VID", "1915"}, {"PID", "521F"}, {"Tips", "a\tb"}}) {
      itemValue_.SetCellText(itemValue_.AppendRow(item), 1, value);
    }
    view_ = std::make_unique<ReportView>(itemValue_);
    view_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
    ASSERT_TRUE(qt_test::WaitFor([&] { return view_->model()->rowCount() == 3; }));
  }

  QString Clipboard() const { return QGuiApplication::clipboard()->text(); }

  // Triggers the copy menu's item `text` for the cell at row, column (-1: below the rows).
  bool CopyFromMenu(const QString& text, int row, int column) {
    // A negative row becomes an invalid index, which stands for a click below the rows.
    const QModelIndex at = row >= 0 ? view_->model()->index(row, column) : QModelIndex();
    // The caller owns the returned menu; the unique_ptr deletes it when the helper returns.
    std::unique_ptr<QMenu> menu(view_->CreateContextMenu(at));
    for (QAction* action : menu->actions()) {
      // Menu texts may carry '&' mnemonic markers, so these are stripped before the comparison.
      if (action->text().remove(QLatin1Char('&')) != text) continue;
      // A disabled item gives false without being triggered, so callers can test what the menu
      // offers.
      if (!action->isEnabled()) return false;
      action->trigger();
      return true;
    }
    ADD_FAILURE() << "no menu item " << text.toStdString();
    return false;
  }

  std::unique_ptr<ReportView> view_;
};

// In text copies, cells are joined by tabs and each row ends in a newline, so the tab inside
// "a\tb" becomes a space. The JSON form keeps the tab escaped and carries the list's id, the
// column titles and every row.
TEST_F(ReportViewCopyTest, TheContextMenuCopiesACellARowTheListOrItsJson) {
  struct Case {
    const char* item;
    int row;
    int column;
    const char* clipboard;
  };
  const Case cases[] = {
      {"Copy cell", 1, 1, "521F"},
      {"Copy row", 1, 0, "PID\t521F\n"},
      {"Copy list", 0, 0, "VID\t1915\nPID\t521F\nTips\ta b\n"},
      {"Copy list", -1, 0, "VID\t1915\nPID\t521F\nTips\ta b\n"},
      {"Copy as JSON", -1, 0,
       "{\"list\": 1002, \"columns\": [\"Item\", \"Value\"], \"rows\": [[\"VID\", \"1915\"], "
       "[\"PID\", \"521F\"], [\"Tips\", \"a\\tb\"]]}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " at row " + std::to_string(c.row));
    // The clipboard is cleared first so a case that copies nothing cannot pass on the text left by
    // an earlier case.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(CopyFromMenu(QString::fromUtf8(c.item), c.row, c.column));
    EXPECT_EQ(Clipboard().toStdString(), c.clipboard);
  }
}

// "pid" matches the "PID" row regardless of case, and "1" matches both the VID and the PID row.
// The empty filter shows every row. With no row left, Copy list is disabled and the cleared
// clipboard stays empty.
TEST_F(ReportViewCopyTest, CopyListTakesTheRowsTheFilterShows) {
  const struct {
    const char* filter;
    bool offered;
    const char* clipboard;
  } cases[] = {
      {"pid", true, "PID\t521F\n"},
      {"1", true, "VID\t1915\nPID\t521F\n"},
      {"", true, "VID\t1915\nPID\t521F\nTips\ta b\n"},
      {"no such text", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    view_->SetFilter(QString::fromUtf8(c.filter));
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(CopyFromMenu(QStringLiteral("Copy list"), -1, 0), c.offered);
    EXPECT_EQ(Clipboard().toStdString(), c.clipboard);
  }
}

// With an invalid index, both items are present but disabled, so CopyFromMenu gives false without
// copying.
TEST_F(ReportViewCopyTest, BelowTheRowsThereIsNoCellOrRowToCopy) {
  for (const char* item : {"Copy cell", "Copy row"}) {
    SCOPED_TRACE(item);
    EXPECT_FALSE(CopyFromMenu(QString::fromUtf8(item), -1, 0));
  }
}

TEST_F(ReportViewCopyTest, CtrlCCopiesTheSelectedRowsInListOrder) {
  // Rows are selected in the order 2, then 0; the copy still lists row 0 first.
  view_->selectionModel()->select(view_->model()->index(2, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
  view_->selectionModel()->select(view_->model()->index(0, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(view_.get(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard().toStdString(), "VID\t1915\nTips\ta b\n");
}

// Tooltips keep each line to at most 80 characters. Text of exactly 80 characters stays whole. The
// word list wraps at spaces, and 300 characters without a space are cut inside the word into lines
// of 80, 80, 80 and 60.
TEST(ReportModelTooltipTest, LongCellsWrapAtEightyCharactersAndKeepEveryCharacter) {
  qt_test::App();
  const std::string words = [] {
    std::string text;
    for (int i = 0; i < 30; ++i) text += "word" + std::to_string(i) + " ";
    return text + "end";
  }();
  const std::string base64(300, 'A');
  struct Case {
    const char* what;
    std::string text;
    bool wrapped;
  };
  const Case cases[] = {
      {"short", "1915", false},
      {"exactly eighty", std::string(80, 'x'), false},
      {"words", words, true},
      {"no spaces", base64, true},
  };
  model::ReportList list(model::kFido2ListId, {{"Item", 3}, {"Value", 7}});
  ReportModel model(list);
  // Rows are appended in case order, so row n holds case n.
  for (const Case& c : cases) list.SetCellText(list.AppendRow("row"), 1, c.text);
  ASSERT_TRUE(qt_test::WaitFor([&] { return model.rowCount() == 4; }));
  for (int row = 0; row < 4; ++row) {
    const Case& c = cases[row];
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(qt_test::WaitFor(
        [&] { return model.index(row, 1).data().toString().toStdString() == c.text; }));
    const QString tip = model.index(row, 1).data(Qt::ToolTipRole).toString();
    const QStringList lines = tip.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size() > 1, c.wrapped);
    for (const QString& line : lines) EXPECT_LE(line.size(), 80) << line.toStdString();
    // A break at a space takes the space's place; a break inside a word takes nothing.
    QString rejoined = tip;
    // A newline stands in for a space in spaced text and for nothing in unbroken text, so undoing
    // that replacement must give back the exact original.
    rejoined.replace(QLatin1Char('\n'), c.text.find(' ') != std::string::npos ? " " : "");
    EXPECT_EQ(rejoined.toStdString(), c.text);
  }
}

}  // namespace
}  // namespace tolvane::ui::qt
