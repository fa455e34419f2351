// Moving about the window from the keyboard: the tab shortcuts, which work wherever the focus is
// (a list takes Tab and Page Down for itself), and the filter bar of Ctrl+F.

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <utility>

#include "ui/qt/report_view.h"
#include "ui/qt/tolvane_dlg.h"

namespace tolvane::ui::qt {
namespace {

// Escape in the filter closes the bar; everything else is the line edit's.
class FilterEdit : public QLineEdit {
 public:
  FilterEdit(std::function<void()> close, QWidget* parent)
      : QLineEdit(parent), close_(std::move(close)) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
      close_();
      event->accept();
      return;
    }
    QLineEdit::keyPressEvent(event);
  }

 private:
  std::function<void()> close_;
};

}  // namespace

void CTolvaneDlg::CreateNavigation() {
  // Window-wide shortcuts come before the focused widget's own keys, so a list cannot keep
  // Ctrl+Tab or Ctrl+Page Down from reaching the tabs. Ctrl+Shift+Tab arrives as Backtab.
  const struct {
    QKeySequence keys;
    int step;
  } switches[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
      {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
      {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1},
  };
  for (const auto& entry : switches) {
    auto* shortcut = new QShortcut(entry.keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    const int step = entry.step;
    connect(shortcut, &QShortcut::activated, this, [this, step] { StepTab(step); });
  }

  filterBar_ = new QWidget(this);
  filterBar_->setObjectName(QStringLiteral("filterBar"));
  filterEdit_ = new FilterEdit([this] { CloseFilter(); }, filterBar_);
  filterEdit_->setObjectName(QStringLiteral("filterEdit"));
  filterEdit_->setPlaceholderText(QStringLiteral("Rows of this tab containing…"));
  // The clear button is set when the bar first opens: its icon is looked up in the desktop's
  // icon theme, which costs the window's start more than all its lists together.
  filterCount_ = new QLabel(filterBar_);
  filterCount_->setObjectName(QStringLiteral("filterCount"));
  auto* close = new QToolButton(filterBar_);
  close->setObjectName(QStringLiteral("filterClose"));
  close->setText(QStringLiteral("Close"));
  close->setToolTip(QStringLiteral("Show every row (Esc)"));
  auto* row = new QHBoxLayout(filterBar_);
  row->setContentsMargins(0, 0, 0, 0);
  auto* caption = new QLabel(QStringLiteral("&Filter:"), filterBar_);
  caption->setBuddy(filterEdit_);
  row->addWidget(caption);
  row->addWidget(filterEdit_, 1);
  row->addWidget(filterCount_);
  row->addWidget(close);
  filterBar_->hide();

  auto* find = new QShortcut(QKeySequence::Find, this);
  find->setContext(Qt::WindowShortcut);
  connect(find, &QShortcut::activated, this, &CTolvaneDlg::OpenFilter);
  connect(close, &QToolButton::clicked, this, &CTolvaneDlg::CloseFilter);
  connect(filterEdit_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (auto* view = qobject_cast<ReportView*>(tabs_->currentWidget())) view->SetFilter(text);
    ShowFilterCount();
  });
  // Each tab keeps its own filter; the bar shows the one of the tab in front.
  connect(tabs_, &QTabWidget::currentChanged, this, [this] {
    if (!filterBar_->isVisible()) return;
    auto* view = qobject_cast<ReportView*>(tabs_->currentWidget());
    const QSignalBlocker quiet(filterEdit_);
    filterEdit_->setText(view != nullptr ? view->filter() : QString());
    ShowFilterCount();
  });
  // Rows a survey or fetch adds change the count.
  for (ReportView* view : views_) {
    connect(view->model(), &QAbstractItemModel::rowsInserted, this, &CTolvaneDlg::ShowFilterCount);
    connect(view->model(), &QAbstractItemModel::rowsRemoved, this, &CTolvaneDlg::ShowFilterCount);
  }

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(tabs_, 1);
  column->addWidget(filterBar_);
  setCentralWidget(central);
}

void CTolvaneDlg::StepTab(int step) {
  const int count = tabs_->count();
  if (count == 0) return;
  tabs_->setCurrentIndex((tabs_->currentIndex() + step + count) % count);
  // The list of the new tab takes the keys, as a click on its tab would give it.
  if (QWidget* current = tabs_->currentWidget(); current != nullptr && !filterEdit_->hasFocus()) {
    current->setFocus(Qt::TabFocusReason);
  }
}

void CTolvaneDlg::OpenFilter() {
  if (!filterEdit_->isClearButtonEnabled()) filterEdit_->setClearButtonEnabled(true);
  filterBar_->show();
  filterEdit_->setFocus(Qt::ShortcutFocusReason);
  filterEdit_->selectAll();
  ShowFilterCount();
}

void CTolvaneDlg::CloseFilter() {
  {
    const QSignalBlocker quiet(filterEdit_);
    filterEdit_->clear();
  }
  for (ReportView* view : views_) view->SetFilter(QString());
  filterBar_->hide();
  if (QWidget* current = tabs_->currentWidget()) current->setFocus(Qt::OtherFocusReason);
}

void CTolvaneDlg::ShowFilterCount() {
  auto* view = qobject_cast<ReportView*>(tabs_->currentWidget());
  if (view == nullptr || view->filter().isEmpty()) {
    filterCount_->clear();
    return;
  }
  filterCount_->setText(
      QStringLiteral("%1 of %2 rows").arg(view->ShownRowCount()).arg(view->model()->rowCount()));
}

}  // namespace tolvane::ui::qt
