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

// What a row stands for, so that actions on it need not read its text.
enum class RowRole {
  kPlain,
  kTips,               // offers the fetch of its certificate list
  kSeparator,          // a blank row between blocks
  kCertificate,        // a row of certificate `certificate`'s block
  kCertificateBase64,  // that block's "Base64 encode" row: a double-click exports it
  kVerdict,            // the verdict on the fetch's attestation
  kLink,               // the AAGUID row: a double-click opens its metadata page
};

struct RowTag {
  RowRole role = RowRole::kPlain;
  // The index of the report's certificate the row belongs to (its block's rows, the block's
  // separator included); -1 for none.
  int certificate = -1;

  bool operator==(const RowTag&) const = default;
};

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
  // The role of a row; a plain tag for a row that does not exist.
  RowTag TagAt(int row) const;
  // Every row's tag, in row order.
  std::vector<RowTag> Tags() const;
  // Replaces every row, as one change. Each row is cut or padded to the list's columns; `tags`
  // holds one tag per row (missing ones are plain).
  void Assign(std::vector<Row> rows, std::vector<RowTag> tags);

  // Called after every change (from the thread that made it).
  void SetObserver(std::function<void()> observer);

 private:
  void Notify();

  const int id_;
  const std::vector<ReportColumn> columns_;
  mutable std::mutex mutex_;
  std::vector<Row> rows_;
  std::vector<RowTag> tags_;  // one per row
  std::function<void()> observer_;
};

}  // namespace tolvane::model
