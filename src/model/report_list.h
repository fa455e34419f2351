#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tolvane::model {

// Control ids of the four lists.
inline constexpr int kHardwareListId = 1001;
inline constexpr int kFido2ListId = 1002;
inline constexpr int kKeyInfoListId = 1003;
inline constexpr int kU2fListId = 1004;

inline constexpr char kTipsItem[] = "Tips";
inline constexpr char kTipsText[] =
    "Double click and press button/verify fingerprint to fetch certifications!";

struct ReportColumn {
  std::string title;
  int tenths;  // width in tenths of the list's client width
};

// One report list: rows of UTF-8 text cells in insertion order. Thread-safe, so a window can
// read it while a worker thread writes it; an observer hears of every change.
class ReportList {
 public:
  using Row = std::vector<std::string>;

  ReportList(int id, std::vector<ReportColumn> columns);
  ReportList(const ReportList&) = delete;
  ReportList& operator=(const ReportList&) = delete;

  int id() const { return id_; }
  const std::vector<ReportColumn>& columns() const { return columns_; }

  void Clear();
  int RowCount() const;
  // Appends a row with `text` in column 0; returns its index.
  int AppendRow(const std::string& text);
  // Appends a row with `caption` in column 0 and `value` in column 1 (dropped when the list has
  // one column) as one change; returns its index.
  int AppendRow(std::string caption, std::string value);
  // Inserts a row at `index` (clamped to 0..RowCount); returns its index.
  int InsertRow(int index, const std::string& text);
  // Sets column 1 and up of an existing row; anything else is ignored.
  void SetCellText(int row, int column, const std::string& text);
  // Empty for a row or cell that does not exist.
  std::string GetCellText(int row, int column) const;
  // Every row, each with one cell per column ("" for a cell never set).
  std::vector<Row> Snapshot() const;

  // Called after every change (from the thread that made it).
  void SetObserver(std::function<void()> observer);

 private:
  void Notify();

  const int id_;
  const std::vector<ReportColumn> columns_;
  mutable std::mutex mutex_;
  std::vector<Row> rows_;
  std::function<void()> observer_;
};

// Row 0 of the FIDO2 list: the tips row.
void ShowFido2Tips(ReportList& list);
// Rows 0 and 1 of the U2F list: the tips row and a blank row.
void ShowU2fTips(ReportList& list);

}  // namespace tolvane::model
