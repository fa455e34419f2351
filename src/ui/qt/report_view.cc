#include "ui/qt/report_view.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "report/list_copy.h"
#include "ui/qt/report_model.h"
#include "ui/qt/row_detail_dialog.h"
#include "ui/row_detail.h"

namespace tolvane::ui::qt {
namespace {

void ToClipboard(const std::string& text) {
  QGuiApplication::clipboard()->setText(
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace

ReportView::ReportView(model::ReportList& list, QWidget* parent)
    : QTableView(parent), model_(new ReportModel(list, this)) {
  setObjectName(QStringLiteral("list%1").arg(list.id()));
  setModel(model_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // Several rows at once, for copying; a double-click or Enter acts on one row.
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  setSortingEnabled(false);
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  setCornerButtonEnabled(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setContextMenuPolicy(Qt::DefaultContextMenu);

  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  QHeaderView* header = horizontalHeader();
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setSectionsClickable(false);
  header->setSortIndicatorShown(false);
  header->setStretchLastSection(false);
  header->setHighlightSections(false);
  ApplyColumnWidths();

  // Rows that arrive or change while a filter is set are judged by it too.
  connect(model_, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) { FilterRows(first, last); });
  connect(
      model_, &QAbstractItemModel::dataChanged, this,
      [this](const QModelIndex& from, const QModelIndex& to) { FilterRows(from.row(), to.row()); });
}

model::ReportList& ReportView::list() const {
  return model_->list();
}

void ReportView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex hit = indexAt(event->position().toPoint());
  emit rowDoubleClicked(hit.isValid() ? hit.row() : -1);
  QTableView::mouseDoubleClickEvent(event);
}

void ReportView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    CopySelectedRows();
    event->accept();
    return;
  }
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Enter alone acts as a double-click (it may start a fetch); Alt+Enter, the usual key for an
  // item's properties, only shows the row.
  if (enter && event->modifiers() == Qt::AltModifier) {
    const QModelIndex current = currentIndex();
    if (current.isValid()) ShowRowDetail(current.row());
    event->accept();
    return;
  }
  if (enter && event->modifiers() == Qt::NoModifier) {
    const QModelIndex current = currentIndex();
    emit rowDoubleClicked(current.isValid() ? current.row() : -1);
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void ReportView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = CreateContextMenu(indexAt(event->pos()));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

QMenu* ReportView::CreateContextMenu(const QModelIndex& at) {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("copyMenu"));
  QAction* show = menu->addAction(QStringLiteral("Show value"));
  show->setObjectName(QStringLiteral("showValueAction"));
  // Only named here: the view's own key handling does it, the menu is gone by then.
  show->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
  show->setShortcutContext(Qt::WidgetShortcut);
  show->setShortcutVisibleInContextMenu(true);
  show->setEnabled(at.isValid());
  menu->addSeparator();
  QAction* cell = menu->addAction(QStringLiteral("Copy &cell"));
  QAction* row = menu->addAction(QStringLiteral("Copy &row"));
  menu->addSeparator();
  QAction* all = menu->addAction(QStringLiteral("Copy &list"));
  QAction* json = menu->addAction(QStringLiteral("Copy as &JSON"));
  cell->setEnabled(at.isValid());
  row->setEnabled(at.isValid());
  all->setEnabled(ShownRowCount() > 0);
  json->setEnabled(model_->rowCount() > 0);
  // The model's rows, not the list's: what the user right-clicked is what is on screen.
  const int rowIndex = at.row();
  const int column = at.column();
  connect(show, &QAction::triggered, this, [this, rowIndex] { ShowRowDetail(rowIndex); });
  connect(cell, &QAction::triggered, this,
          [this, rowIndex, column] { ToClipboard(list().GetCellText(rowIndex, column)); });
  connect(row, &QAction::triggered, this, [this, rowIndex] {
    const auto rows = list().Snapshot();
    if (rowIndex >= 0 && rowIndex < static_cast<int>(rows.size())) {
      ToClipboard(report::RowsAsTabSeparated({rows[static_cast<size_t>(rowIndex)]}));
    }
  });
  connect(all, &QAction::triggered, this, [this] { ToClipboard(ShownRowsText()); });
  connect(json, &QAction::triggered, this, [this] { ToClipboard(report::ListAsJson(list())); });
  return menu;
}

std::vector<int> ReportView::SelectedRows() const {
  std::vector<int> rows;
  if (selectionModel() == nullptr) return rows;
  // A row the filter hides is not copied, even when a select-all took it.
  for (const QModelIndex& index : selectionModel()->selectedRows()) {
    if (!isRowHidden(index.row())) rows.push_back(index.row());
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::string ReportView::ShownRowsText() const {
  // What the filter shows is what the user asked to copy; the JSON copy is the whole list.
  const auto all = list().Snapshot();
  std::vector<model::ReportList::Row> shown;
  for (int row = 0; row < static_cast<int>(all.size()) && row < model_->rowCount(); ++row) {
    if (!isRowHidden(row)) shown.push_back(all[static_cast<size_t>(row)]);
  }
  return report::RowsAsTabSeparated(shown);
}

void ReportView::CopySelectedRows() {
  const auto all = list().Snapshot();
  std::vector<model::ReportList::Row> picked;
  for (int row : SelectedRows()) {
    if (row >= 0 && row < static_cast<int>(all.size())) picked.push_back(all[row]);
  }
  if (!picked.empty()) ToClipboard(report::RowsAsTabSeparated(picked));
}

void ReportView::SetFilter(const QString& text) {
  filter_ = text;
  FilterRows(0, model_->rowCount() - 1);
  // Enter and Alt+Enter act on the current row: it must be one the user can see.
  const QModelIndex current = currentIndex();
  if (current.isValid() && isRowHidden(current.row())) {
    clearSelection();
    setCurrentIndex(QModelIndex());
  }
}

int ReportView::ShownRowCount() const {
  int shown = 0;
  for (int row = 0; row < model_->rowCount(); ++row) {
    if (!isRowHidden(row)) ++shown;
  }
  return shown;
}

bool ReportView::RowMatchesFilter(int row) const {
  if (filter_.isEmpty()) return true;
  for (int column = 0; column < model_->columnCount(); ++column) {
    const QString text = model_->index(row, column).data(Qt::DisplayRole).toString();
    if (text.contains(filter_, Qt::CaseInsensitive)) return true;
  }
  return false;
}

void ReportView::FilterRows(int first, int last) {
  for (int row = std::max(first, 0); row <= last && row < model_->rowCount(); ++row) {
    setRowHidden(row, !RowMatchesFilter(row));
  }
}

void ReportView::ShowRowDetail(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  std::vector<std::string> titles;
  std::vector<std::string> cells;
  for (int column = 0; column < model_->columnCount(); ++column) {
    titles.push_back(
        model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    cells.push_back(model_->index(row, column).data(Qt::DisplayRole).toString().toStdString());
  }
  RowDetailDialog dialog(QString::fromStdString(cells.empty() ? std::string() : cells[0]),
                         QString::fromStdString(RowDetailText(titles, cells)), this);
  dialog.exec();
}

bool ReportView::viewportEvent(QEvent* event) {
  // The viewport's width changes with the window and with the vertical scroll bar coming and
  // going; both arrive here as a resize of the viewport.
  if (event->type() == QEvent::Resize) ApplyColumnWidths();
  return QTableView::viewportEvent(event);
}

void ReportView::ApplyColumnWidths() {
  const auto& columns = list().columns();
  const int width = viewport()->width();
  const int total = std::accumulate(columns.begin(), columns.end(), 0,
                                    [](int sum, const auto& c) { return sum + c.tenths; });
  // Tenths of the width as the list asks; a list asking for more than the whole shares the
  // width in the same ratios instead, rounding down so the sum never exceeds it.
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    const int tenths = columns[i].tenths;
    setColumnWidth(i, total > 10 ? width * tenths / total : width / 10 * tenths);
  }
}

}  // namespace tolvane::ui::qt
