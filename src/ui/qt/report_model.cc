/*
 * Mirrors a ReportList as a Qt table. The list's observer runs on the writing thread and posts at
 * most one pending refresh to the model's thread. Refresh then diffs a fresh snapshot against the
 * cached rows. Column titles are read once, at construction.
 */
#include "ui/qt/report_model.h"

#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <memory>

#include "ui/qt/tooltip_text.h"

namespace tolvane::ui::qt {
namespace {

QString ToQString(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::vector<QString> ToRow(const model::ReportList::Row& row) {
  std::vector<QString> cells;
  cells.reserve(row.size());
  for (const auto& cell : row) cells.push_back(ToQString(cell));
  return cells;
}

}  // namespace

ReportModel::ReportModel(model::ReportList& list, QObject* parent)
    : QAbstractTableModel(parent),
      list_(list),
      refreshPending_(std::make_shared<std::atomic<bool>>(false)) {
  for (const auto& column : list_.columns()) titles_.push_back(ToQString(column.title));
  // The observer runs on whatever thread wrote the list; it only posts a refresh here.
  list_.SetObserver([this, pending = refreshPending_] {
    // exchange returns the earlier value, so only the first write after a refresh posts one. Later
    // writes in the burst find true and rely on the refresh already queued.
    if (pending->exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Cleared before the snapshot is taken, so a write landing during Refresh posts another
          // refresh rather than being lost.
          refreshPending_->store(false);
          Refresh();
        },
        Qt::QueuedConnection);
  });
  Refresh();
}

ReportModel::~ReportModel() {
  list_.SetObserver(nullptr);
}

int ReportModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ReportModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

QVariant ReportModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const auto& row = rows_[index.row()];
  if (index.column() < 0 || index.column() >= static_cast<int>(row.size())) return {};
  switch (role) {
    case Qt::DisplayRole: return row[index.column()];
    case Qt::ToolTipRole: return WrappedTooltip(row[index.column()]);
    case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::DecorationRole:
      // The icon shows only in the value column, and only in rows whose first cell equals the
      // stored caption.
      if (index.column() == 1 && !icon_.isNull() && row[0] == iconCaption_) return icon_;
      return {};
    default: return {};
  }
}

void ReportModel::SetValueIcon(const QString& caption, const QIcon& icon) {
  // Called after every job: no icon before and after, or the same one, redraws nothing.
  const bool same = icon.isNull() ? icon_.isNull() : icon.cacheKey() == icon_.cacheKey();
  // Returns early when both icons are null, or when the same icon (compared by cache key) is set
  // again for the same caption.
  if (same && (icon.isNull() || caption == iconCaption_)) return;
  iconCaption_ = caption;
  icon_ = icon;
  // Only column 1 changes, so the signal spans that column over every row. A model with fewer than
  // two columns has nothing to redraw.
  if (!rows_.empty() && titles_.size() > 1) {
    emit dataChanged(index(0, 1), index(static_cast<int>(rows_.size()) - 1, 1),
                     {Qt::DecorationRole});
  }
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= titles_.size()) return {};
  if (role == Qt::DisplayRole) return titles_[section];
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

void ReportModel::Refresh() {
  std::vector<std::vector<QString>> fresh;
  {
    const auto snapshot = list_.Snapshot();
    fresh.reserve(snapshot.size());
    for (const auto& row : snapshot) fresh.push_back(ToRow(row));
  }
  const int oldCount = static_cast<int>(rows_.size());
  const int newCount = static_cast<int>(fresh.size());
  const int common = std::min(oldCount, newCount);

  // Removal comes first, then in-place changes over the shared prefix, then appends, so each
  // signal's row numbers match rows_ at that moment. For example, with 5 old rows and 3 new, rows
  // 3–4 are removed and then rows 0–2 are compared.
  if (newCount < oldCount) {
    beginRemoveRows(QModelIndex(), newCount, oldCount - 1);
    rows_.resize(static_cast<size_t>(newCount));
    endRemoveRows();
  }
  // Rows both copies have: report only those whose text changed.
  int firstChanged = -1;
  int lastChanged = -1;
  for (int i = 0; i < common; ++i) {
    if (rows_[i] == fresh[i]) continue;
    rows_[i] = fresh[i];
    if (firstChanged < 0) firstChanged = i;
    lastChanged = i;
  }
  if (firstChanged >= 0) {
    // One signal covers the first through the last changed row, including any unchanged rows
    // between them.
    emit dataChanged(index(firstChanged, 0), index(lastChanged, columnCount() - 1));
  }
  if (newCount > oldCount) {
    beginInsertRows(QModelIndex(), oldCount, newCount - 1);
    for (int i = oldCount; i < newCount; ++i) rows_.push_back(std::move(fresh[i]));
    endInsertRows();
  }
}

}  // namespace tolvane::ui::qt
