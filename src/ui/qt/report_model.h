#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

#include "model/report_list.h"

namespace tolvane::ui::qt {

// A table model over one ReportList. The list is written by the worker thread; the model keeps
// a copy of its rows and brings it up to date on the GUI thread, row by row, so a selection
// and the scroll position survive rows being appended. Destroy it only while no thread writes
// the list (the window stops its worker first).
class ReportModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit ReportModel(model::ReportList& list, QObject* parent = nullptr);
  ~ReportModel() override;

  model::ReportList& list() const { return list_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Takes a fresh snapshot of the list and applies the differences.
  void Refresh();

  // Shows `icon` beside the value of the rows whose item is `caption`; a null icon shows none.
  void SetValueIcon(const QString& caption, const QIcon& icon);

 private:
  model::ReportList& list_;
  std::vector<std::vector<QString>> rows_;
  QStringList titles_;
  QString iconCaption_;
  QIcon icon_;
  // Set while a refresh is posted and not yet run, so a burst of writes costs one refresh.
  std::shared_ptr<std::atomic<bool>> refreshPending_;
};

}  // namespace tolvane::ui::qt
