#pragma once

#include <QTableView>
#include <string>
#include <vector>

#include "model/report_list.h"

class QMenu;

namespace tolvane::ui::qt {

class ReportModel;

// One report list on screen: a read-only table with full-row selection and grid lines, rows in
// the order they were written, never sorted. Column widths follow the list's tenths of the
// visible width and keep that proportion when the window is resized; a list whose tenths add up
// to more than the whole is scaled down to fit, so it never scrolls sideways.
class ReportView : public QTableView {
  Q_OBJECT

 public:
  explicit ReportView(model::ReportList& list, QWidget* parent = nullptr);

  model::ReportList& list() const;
  ReportModel* reportModel() const { return model_; }

  // The copy menu for the cell at `at` (may be invalid: a click below the rows). The caller
  // owns it; the context menu event shows it.
  QMenu* CreateContextMenu(const QModelIndex& at);
  // The selected rows in list order, tab-separated, to the clipboard (Ctrl+C).
  void CopySelectedRows();

  // Hides the rows none of whose cells contains `text` (ignoring case); an empty text shows
  // every row. Rows the list gains later are filtered as they arrive. Row numbers stay the
  // list's, so a double-click and the copies act on the row the user sees.
  void SetFilter(const QString& text);
  const QString& filter() const { return filter_; }
  // Rows the filter lets through.
  int ShownRowCount() const;

  // The whole row `row` in a read-only dialog (context menu "Show value", Alt+Enter), so a
  // value cut off at the column's edge can be read and selected. Nothing for a row out of range.
  void ShowRowDetail(int row);

 signals:
  // The row under a double-click, or the current row on Enter; -1 when there is none.
  void rowDoubleClicked(int row);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void ApplyColumnWidths();
  std::vector<int> SelectedRows() const;
  // The rows the filter lets through, tab-separated ("Copy list").
  std::string ShownRowsText() const;
  bool RowMatchesFilter(int row) const;
  void FilterRows(int first, int last);

  ReportModel* model_;
  QString filter_;
};

}  // namespace tolvane::ui::qt
