/*
 * Keeps one list's rows and per-row tags under a single mutex, so rows_ and tags_ grow, shrink and
 * are replaced together and stay the same length. Every changing method edits the vectors inside
 * its own locked block and calls Notify only after that lock is released, so an observer that
 * reads the list back does not block on the non-recursive mutex. Readers return copies taken under
 * the lock, never references into the vectors.
 */
#include "model/report_list.h"

#include <algorithm>

namespace tolvane::model {

ReportList::ReportList(int id, std::vector<ReportColumn> columns)
    : id_(id), columns_(std::move(columns)) {}

void ReportList::Clear() {
  {
    std::lock_guard lock(mutex_);
    rows_.clear();
    tags_.clear();
  }
  Notify();
}

int ReportList::RowCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(rows_.size());
}

int ReportList::AppendRow(const std::string& text) {
  // RowCount releases the lock before InsertRow takes it again, so a row another thread appends in
  // between ends up after this one; InsertRow's clamp keeps the index in range either way.
  return InsertRow(RowCount(), text);
}

int ReportList::AppendRow(std::string caption, std::string value) {
  int at = 0;
  {
    std::lock_guard lock(mutex_);
    at = static_cast<int>(rows_.size());
    // The new row gets one empty cell per column; writing row[0] needs the list to have at least
    // one column.
    Row row(columns_.size());
    row[0] = std::move(caption);
    if (row.size() > 1) row[1] = std::move(value);
    rows_.push_back(std::move(row));
    tags_.emplace_back();
  }
  Notify();
  return at;
}

int ReportList::InsertRow(int index, const std::string& text) {
  int at = 0;
  {
    std::lock_guard lock(mutex_);
    // With 3 rows, index -2 inserts at 0 and index 9 inserts at 3, which appends.
    at = std::clamp(index, 0, static_cast<int>(rows_.size()));
    Row row(columns_.size());
    row[0] = text;
    rows_.insert(rows_.begin() + at, std::move(row));
    tags_.insert(tags_.begin() + at, RowTag{});
  }
  Notify();
  return at;
}

void ReportList::SetCellText(int row, int column, const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    // Column 0 holds the caption set when the row was made, so only columns 1 and up can be
    // changed here.
    if (column < 1 || column >= static_cast<int>(columns_.size())) return;
    rows_[row][column] = text;
  }
  Notify();
}

std::string ReportList::GetCellText(int row, int column) const {
  std::lock_guard lock(mutex_);
  if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
  if (column < 0 || column >= static_cast<int>(columns_.size())) return {};
  return rows_[row][column];
}

std::vector<ReportList::Row> ReportList::Snapshot() const {
  std::lock_guard lock(mutex_);
  return rows_;
}

RowTag ReportList::TagAt(int row) const {
  std::lock_guard lock(mutex_);
  if (row < 0 || row >= static_cast<int>(tags_.size())) return {};
  return tags_[row];
}

std::vector<RowTag> ReportList::Tags() const {
  std::lock_guard lock(mutex_);
  return tags_;
}

void ReportList::Assign(std::vector<Row> rows, std::vector<RowTag> tags) {
  // Done before locking, on the caller's copies: with 2 columns a 5-cell row keeps its first 2
  // cells and a 1-cell row gains an empty second cell, and tags is cut or padded with plain tags
  // to match.
  for (Row& row : rows) row.resize(columns_.size());
  tags.resize(rows.size());
  {
    std::lock_guard lock(mutex_);
    rows_ = std::move(rows);
    tags_ = std::move(tags);
  }
  Notify();
}

void ReportList::SetObserver(std::function<void()> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

void ReportList::Notify() {
  // The observer is copied under the lock and called outside it, so a concurrent SetObserver
  // cannot replace the function mid-call and the observer may itself lock this list.
  std::function<void()> observer;
  {
    std::lock_guard lock(mutex_);
    observer = observer_;
  }
  if (observer) observer();
}

}  // namespace tolvane::model
