// Moving about the window from the keyboard and reading what the lists cut off: the tab
// shortcuts wherever the focus is, the filter of Ctrl+F, "Show value", and View → Theme.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <memory>
#include <string>

#include "qt/qt_test_support.h"
#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "transport/hid_device_list.h"
#include "ui/qt/report_view.h"
#include "ui/qt/row_detail_dialog.h"
#include "ui/qt/tolvane_dlg.h"
#include "ui/qt/window_theme.h"

namespace tolvane::ui::qt {
namespace {

class WindowNavigationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qt_test::App();
    QSettings(QStringLiteral("Tolvane"), QStringLiteral("Tolvane")).remove("theme");
    session_.SetPort(std::make_shared<simkey::SimulatedKey>(simkey::DemoProfile()));
    session_.SetLimits({.silenceTimeoutMs = 3000, .keepaliveBudgetMs = 300000});
  }
  void TearDown() override {
    window_.reset();
    QSettings(QStringLiteral("Tolvane"), QStringLiteral("Tolvane")).remove("theme");
  }

  void Open() {
    window_ = std::make_unique<CTolvaneDlg>(logic_, nullptr);
    window_->resize(1000, 600);
    window_->show();
    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    ASSERT_TRUE(qt_test::WaitFor([&] { return !window_->worker().Busy(); }, 60000));
    ReportView* hardware = window_->ListView(model::kHardwareListId);
    ASSERT_TRUE(qt_test::WaitFor(
        [&] { return hardware->model()->rowCount() == List(model::kHardwareListId).RowCount(); }));
  }

  model::ReportList& List(int id) { return *logic_.state().ListById(id); }

  // Whether every row the view shows has `text` in one of its cells, ignoring case, and every
  // row it hides has it in none.
  static bool ShownRowsContain(ReportView* view, const QString& text) {
    const model::ReportList& list = view->list();
    for (int row = 0; row < view->model()->rowCount(); ++row) {
      bool contains = false;
      for (int column = 0; column < view->model()->columnCount(); ++column) {
        contains = contains || QString::fromStdString(list.GetCellText(row, column))
                                   .contains(text, Qt::CaseInsensitive);
      }
      if (contains == view->isRowHidden(row)) return false;
    }
    return true;
  }
  ReportView* Current() { return qobject_cast<ReportView*>(window_->tabs()->currentWidget()); }

  qt_test::LockedPrompts prompts_;
  qt_test::LockedShell shell_;
  model::SystemClock clock_;
  transport::HidDeviceList session_;
  WindowLogic logic_{session_, prompts_, shell_, clock_};
  std::unique_ptr<CTolvaneDlg> window_;
};

// The keys go to the list in front, which has the focus: a list takes Tab and Page Down for
// itself, so the tabs must get these first.
TEST_F(WindowNavigationTest, TabShortcutsSwitchTabsWhileAListHasTheFocus) {
  Open();
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int from;
    int to;
  };
  const Case cases[] = {
      {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, 0, 1},
      {"Ctrl+Tab wraps", Qt::Key_Tab, Qt::ControlModifier, 3, 0},
      {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 2, 1},
      {"Ctrl+Shift+Tab wraps", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0, 3},
      {"Ctrl+Page Down", Qt::Key_PageDown, Qt::ControlModifier, 1, 2},
      {"Ctrl+Page Up", Qt::Key_PageUp, Qt::ControlModifier, 1, 0},
      {"Ctrl+Page Up wraps", Qt::Key_PageUp, Qt::ControlModifier, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window_->tabs()->setCurrentIndex(c.from);
    ReportView* list = Current();
    list->setFocus();
    ASSERT_TRUE(qt_test::WaitFor([&] { return list->hasFocus(); }));
    QTest::keyClick(list, c.key, c.modifiers);
    EXPECT_EQ(window_->tabs()->currentIndex(), c.to);
    // The new tab's list takes the keys from here.
    EXPECT_TRUE(qt_test::WaitFor([&] { return Current()->hasFocus(); }, 1000));
  }
}

TEST_F(WindowNavigationTest, CtrlFFiltersTheRowsOfTheCurrentTabOnly) {
  Open();
  ReportView* hardware = window_->ListView(model::kHardwareListId);
  ReportView* keyInfo = window_->ListView(model::kKeyInfoListId);
  const int all = hardware->model()->rowCount();
  ASSERT_GT(all, 5);
  EXPECT_FALSE(window_->filterBar()->isVisible());

  hardware->setFocus();
  QTest::keyClick(hardware, Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(window_->filterBar()->isVisible());
  ASSERT_TRUE(qt_test::WaitFor([&] { return window_->filterEdit()->hasFocus(); }));
  EXPECT_TRUE(window_->filterEdit()->isClearButtonEnabled());
  // Case does not matter.
  QTest::keyClicks(window_->filterEdit(), QStringLiteral("vid"));
  const int shown = hardware->ShownRowCount();
  EXPECT_GE(shown, 1);
  EXPECT_LT(shown, all);
  EXPECT_TRUE(ShownRowsContain(hardware, QStringLiteral("VID")));
  const auto* count = window_->filterBar()->findChild<QLabel*>(QStringLiteral("filterCount"));
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->text(), QStringLiteral("%1 of %2 rows").arg(shown).arg(all));

  // Another tab keeps its rows, and the bar shows that tab's own (empty) filter.
  window_->tabs()->setCurrentWidget(keyInfo);
  EXPECT_TRUE(window_->filterEdit()->text().isEmpty());
  EXPECT_EQ(keyInfo->ShownRowCount(), keyInfo->model()->rowCount());
  window_->tabs()->setCurrentWidget(hardware);
  EXPECT_EQ(window_->filterEdit()->text(), QStringLiteral("vid"));

  // Nothing matches: no row, and Enter has no hidden row to act on.
  window_->filterEdit()->setText(QStringLiteral("no such text"));
  EXPECT_EQ(hardware->ShownRowCount(), 0);
  EXPECT_FALSE(hardware->currentIndex().isValid());

  // A survey refills the list under the filter: its new rows are filtered as they come.
  window_->filterEdit()->setText(QStringLiteral("pid"));
  window_->Refresh();
  ASSERT_TRUE(qt_test::WaitFor([&] { return !window_->worker().Busy(); }, 60000));
  ASSERT_TRUE(qt_test::WaitFor(
      [&] { return hardware->model()->rowCount() == List(model::kHardwareListId).RowCount(); }));
  EXPECT_GE(hardware->ShownRowCount(), 1);
  EXPECT_LT(hardware->ShownRowCount(), hardware->model()->rowCount());
  EXPECT_TRUE(ShownRowsContain(hardware, QStringLiteral("PID")));

  // Esc closes the bar and shows every row again.
  QTest::keyClick(window_->filterEdit(), Qt::Key_Escape);
  EXPECT_FALSE(window_->filterBar()->isVisible());
  EXPECT_EQ(hardware->ShownRowCount(), hardware->model()->rowCount());
}

TEST_F(WindowNavigationTest, ShowValueGivesTheWholeRowReadOnly) {
  Open();
  ReportView* hardware = window_->ListView(model::kHardwareListId);
  // The row with the longest value: the one most likely cut off at the column's edge.
  const model::ReportList& list = List(model::kHardwareListId);
  int longest = 0;
  for (int row = 0; row < list.RowCount(); ++row) {
    if (list.GetCellText(row, 1).size() > list.GetCellText(longest, 1).size()) longest = row;
  }
  const QString item = QString::fromStdString(list.GetCellText(longest, 0));
  const QString value = QString::fromStdString(list.GetCellText(longest, 1));
  const QString expected = QStringLiteral("Item\n") + item + QStringLiteral("\n\nValue\n") + value;

  // From the context menu, on the cell right-clicked.
  std::unique_ptr<QMenu> menu(hardware->CreateContextMenu(hardware->model()->index(longest, 1)));
  QAction* show = menu->findChild<QAction*>(QStringLiteral("showValueAction"));
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(show->text(), QStringLiteral("Show value"));
  EXPECT_EQ(menu->actions().first(), show);
  QString shown;
  bool readOnly = false;
  qt_test::WhenModal<RowDetailDialog>([&](RowDetailDialog* dialog) {
    shown = dialog->textBox()->toPlainText();
    readOnly = dialog->textBox()->isReadOnly();
    dialog->reject();
  });
  show->trigger();
  EXPECT_EQ(shown, expected);
  EXPECT_TRUE(readOnly);
  // Below the rows there is nothing to show.
  std::unique_ptr<QMenu> empty(hardware->CreateContextMenu(QModelIndex()));
  EXPECT_FALSE(empty->findChild<QAction*>(QStringLiteral("showValueAction"))->isEnabled());

  // Alt+Enter shows the current row and, unlike Enter, starts nothing.
  hardware->setCurrentIndex(hardware->model()->index(longest, 0));
  shown.clear();
  qt_test::WhenModal<RowDetailDialog>([&](RowDetailDialog* dialog) {
    shown = dialog->textBox()->toPlainText();
    dialog->reject();
  });
  QTest::keyClick(hardware, Qt::Key_Return, Qt::AltModifier);
  EXPECT_EQ(shown, expected);
  EXPECT_FALSE(window_->worker().Busy());
  EXPECT_TRUE(shell_.Opened().empty());
}

TEST_F(WindowNavigationTest, ThemeChoiceIsAppliedAndRemembered) {
  Open();
  auto* theme = window_->menuBar()->findChild<QMenu*>(QStringLiteral("themeMenu"));
  ASSERT_NE(theme, nullptr);
  auto* system = window_->findChild<QAction*>(QStringLiteral("theme_system"));
  auto* light = window_->findChild<QAction*>(QStringLiteral("theme_light"));
  auto* dark = window_->findChild<QAction*>(QStringLiteral("theme_dark"));
  ASSERT_TRUE(system && light && dark);
  EXPECT_TRUE(system->isChecked()) << "System until chosen otherwise";

  dark->trigger();
  EXPECT_TRUE(IsDarkPalette(QApplication::palette()));
  EXPECT_FALSE(system->isChecked());
  light->trigger();
  EXPECT_FALSE(IsDarkPalette(QApplication::palette()));

  // The next window opens dark again.
  dark->trigger();
  window_.reset();
  EXPECT_EQ(QSettings(QStringLiteral("Tolvane"), QStringLiteral("Tolvane")).value("theme"),
            QStringLiteral("dark"));
  Open();
  EXPECT_TRUE(window_->findChild<QAction*>(QStringLiteral("theme_dark"))->isChecked());
  EXPECT_TRUE(IsDarkPalette(QApplication::palette()));
}

TEST(WindowTheme, SettingNamesRoundTripAndUnknownMeansSystem) {
  for (ThemeChoice choice : {ThemeChoice::kSystem, ThemeChoice::kLight, ThemeChoice::kDark}) {
    EXPECT_EQ(ThemeFromSettingName(ThemeSettingName(choice)), choice);
  }
  EXPECT_EQ(ThemeFromSettingName(QStringLiteral("Dark!")), ThemeChoice::kSystem);
  EXPECT_EQ(ThemeFromSettingName(QString()), ThemeChoice::kSystem);
  EXPECT_TRUE(IsDarkPalette(DarkPalette()));
}

}  // namespace
}  // namespace tolvane::ui::qt
