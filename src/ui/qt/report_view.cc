#include "ui/qt/report_view.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <numeric>

#include "report/list_copy.h"
#include "ui/qt/report_model.h"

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
  if (event->modifiers() == Qt::NoModifier &&
      (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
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
  QAction* cell = menu->addAction(QStringLiteral("Copy &cell"));
  QAction* row = menu->addAction(QStringLiteral("Copy &row"));
  menu->addSeparator();
  QAction* all = menu->addAction(QStringLiteral("Copy &list"));
  QAction* json = menu->addAction(QStringLiteral("Copy as &JSON"));
  cell->setEnabled(at.isValid());
  row->setEnabled(at.isValid());
  const bool empty = model_->rowCount() == 0;
  all->setEnabled(!empty);
  json->setEnabled(!empty);
  // The model's rows, not the list's: what the user right-clicked is what is on screen.
  const int rowIndex = at.row();
  const int column = at.column();
  connect(cell, &QAction::triggered, this,
          [this, rowIndex, column] { ToClipboard(list().GetCellText(rowIndex, column)); });
  connect(row, &QAction::triggered, this, [this, rowIndex] {
    const auto rows = list().Snapshot();
    if (rowIndex >= 0 && rowIndex < static_cast<int>(rows.size())) {
      ToClipboard(report::RowsAsTabSeparated({rows[static_cast<size_t>(rowIndex)]}));
    }
  });
  connect(all, &QAction::triggered, this,
          [this] { ToClipboard(report::RowsAsTabSeparated(list().Snapshot())); });
  connect(json, &QAction::triggered, this, [this] { ToClipboard(report::ListAsJson(list())); });
  return menu;
}

std::vector<int> ReportView::SelectedRows() const {
  std::vector<int> rows;
  if (selectionModel() == nullptr) return rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void ReportView::CopySelectedRows() {
  const auto all = list().Snapshot();
  std::vector<model::ReportList::Row> picked;
  for (int row : SelectedRows()) {
    if (row >= 0 && row < static_cast<int>(all.size())) picked.push_back(all[row]);
  }
  if (!picked.empty()) ToClipboard(report::RowsAsTabSeparated(picked));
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
