#pragma once

#include <QTableView>

#include "model/report_list.h"

namespace tolvane::ui::qt {

class ReportModel;

// One report list on screen: a read-only table with full-row selection and grid lines, rows in
// the order they were written, never sorted. Column widths follow the list's tenths of the
// visible width and keep that proportion when the window is resized.
class ReportView : public QTableView {
  Q_OBJECT

 public:
  explicit ReportView(model::ReportList& list, QWidget* parent = nullptr);

  model::ReportList& list() const;
  ReportModel* reportModel() const { return model_; }

 signals:
  // The row under a double-click, -1 when the click hit no row.
  void rowDoubleClicked(int row);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void ApplyColumnWidths();

  ReportModel* model_;
};

}  // namespace tolvane::ui::qt
