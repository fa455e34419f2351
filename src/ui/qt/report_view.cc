#include "ui/qt/report_view.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>

#include "ui/qt/report_model.h"

namespace tolvane::ui::qt {

ReportView::ReportView(model::ReportList& list, QWidget* parent)
    : QTableView(parent), model_(new ReportModel(list, this)) {
  setObjectName(QStringLiteral("list%1").arg(list.id()));
  setModel(model_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  setSortingEnabled(false);
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  setCornerButtonEnabled(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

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

bool ReportView::viewportEvent(QEvent* event) {
  // The viewport's width changes with the window and with the vertical scroll bar coming and
  // going; both arrive here as a resize of the viewport.
  if (event->type() == QEvent::Resize) ApplyColumnWidths();
  return QTableView::viewportEvent(event);
}

void ReportView::ApplyColumnWidths() {
  const int tenth = viewport()->width() / 10;
  const auto& columns = list().columns();
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    setColumnWidth(i, tenth * columns[i].tenths);
  }
}

}  // namespace tolvane::ui::qt
