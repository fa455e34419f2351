// The main window's controls, their font and their places; the lists' rows.

#include <algorithm>

#include "base/wide_text.h"
#include "model/report_tabs.h"
#include "ui/win32/column_widths.h"
#include "ui/win32/main_window.h"
#include "ui/win32/win32_api.h"

namespace tolvane::ui::win32 {
namespace {

// Lines of text the status line has room for: a "no key" status names the interfaces it saw.
constexpr int kStatusLines = 2;

// Scales 96-DPI pixels; MulDiv rounds, so Scale(7, 144) is 10.5 rounded to 11.
int Scale(int value, UINT dpi) {
  return MulDiv(value, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

HWND Child(HWND parent, const wchar_t* windowClass, const wchar_t* text, DWORD style, int id,
           HINSTANCE instance) {
  // Children start at zero size; Layout places them once the window is sized.
  return CreateWindowExW(0, windowClass, text, WS_CHILD | style, 0, 0, 0, 0, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

}  // namespace

void MainWindow::CreateControls() {
  tabs_ = Child(hwnd_, WC_TABCONTROLW, L"", WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP,
                kTabControlId, instance_);
  for (size_t i = 0; i < model::kReportTabs.size(); ++i) {
    std::wstring caption = base::Utf8ToWide(model::kReportTabs[i].caption);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = caption.data();
    // Tabs are inserted in kReportTabs order, so tab i shows tabsState_[i].list.
    SendMessageW(tabs_, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
  }
  for (Tab& tab : tabsState_) {
    // Lists are created without WS_VISIBLE; ShowTab shows exactly one.
    tab.list = Child(
        hwnd_, WC_LISTVIEWW, L"",
        WS_BORDER | WS_TABSTOP | WS_CLIPSIBLINGS | LVS_REPORT | LVS_ALIGNLEFT | LVS_SHOWSELALWAYS,
        tab.listId, instance_);
    SendMessageW(tab.list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES,
                 LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    const model::ReportList* list = logic_.state().ListById(tab.listId);
    int index = 0;
    for (const model::ReportColumn& column : list->columns()) {
      std::wstring title = base::Utf8ToWide(column.title);
      LVCOLUMNW lvColumn{};
      lvColumn.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
      lvColumn.fmt = LVCFMT_LEFT;
      // The starting width is replaced by LayoutColumns on the first Layout.
      lvColumn.cx = 50;
      lvColumn.pszText = title.data();
      lvColumn.iSubItem = index;
      SendMessageW(tab.list, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&lvColumn));
      ++index;
    }
  }
  // SS_NOPREFIX shows an ampersand literally, and SS_EDITCONTROL wraps the two status lines the
  // way a multiline edit does.
  status_ = Child(hwnd_, WC_STATICW, L"", WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL,
                  kStatusTextId, instance_);
  // The button starts hidden; ShowStatusLine shows it when the model asks.
  cancel_ =
      Child(hwnd_, WC_BUTTONW, L"Cancel", WS_TABSTOP | BS_PUSHBUTTON, kCancelButtonId, instance_);
  // The font is applied after every control exists, since ApplyFont sends it to all of them.
  ApplyFont(GetDpiForWindow(hwnd_));
  SendMessageW(tabs_, TCM_SETCURSEL, 0, 0);
  ShowTab(0);
}

void MainWindow::ApplyFont(UINT dpi) {
  // The desktop's message font at this monitor's DPI, as the system's own dialogs use it.
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  HFONT font = nullptr;
  // The fallback scales the 96-DPI height: an lfHeight of -12 at 144 DPI becomes -18.
  if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
    font = CreateFontIndirectW(&metrics.lfMessageFont);
  } else if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    metrics.lfMessageFont.lfHeight =
        MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
    font = CreateFontIndirectW(&metrics.lfMessageFont);
  }
  // On failure the controls keep their current font.
  if (font == nullptr) return;
  for (HWND control : {tabs_, status_, cancel_}) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
  for (const Tab& tab : tabsState_) {
    SendMessageW(tab.list, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
  // The old font is deleted only after every control has switched to the new one.
  if (font_ != nullptr) DeleteObject(font_);
  font_ = font;
  TEXTMETRICW text{};
  if (HDC dc = GetDC(hwnd_)) {
    const HGDIOBJ old = SelectObject(dc, font_);
    // fontHeight_ sets the button and status heights in Layout.
    if (GetTextMetricsW(dc, &text)) fontHeight_ = text.tmHeight + text.tmExternalLeading;
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
  }
}

SIZE MainWindow::InitialSize(UINT dpi) const {
  // Wide enough for the longest rows of the hardware list (about a hundred characters in the
  // value column, which takes seven tenths) without scrolling sideways.
  SIZE size{Scale(1100, dpi), Scale(720, dpi)};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor)) {
    size.cx = std::min<LONG>(size.cx, monitor.rcWork.right - monitor.rcWork.left);
    size.cy = std::min<LONG>(size.cy, monitor.rcWork.bottom - monitor.rcWork.top);
  }
  return size;
}

void MainWindow::Layout() {
  // Sizing can arrive before CreateControls has made the controls.
  if (tabs_ == nullptr) return;
  RECT client{};
  GetClientRect(hwnd_, &client);
  const UINT dpi = GetDpiForWindow(hwnd_);
  const int margin = Scale(7, dpi);
  const int buttonWidth = Scale(88, dpi);
  // At 96 DPI with fontHeight_ 16, the button is max(26, 24) = 26 high and the status line max(32,
  // 26) = 32.
  const int buttonHeight = std::max(fontHeight_ + Scale(10, dpi), Scale(24, dpi));
  const int statusHeight = std::max(fontHeight_ * kStatusLines, buttonHeight);
  const int width = std::max<int>(client.right - 2 * margin, 0);
  // Three margins: above the tabs, between tabs and status, and below the status line.
  const int tabsHeight = std::max<int>(client.bottom - statusHeight - 3 * margin, 0);

  MoveWindow(tabs_, margin, margin, width, tabsHeight, TRUE);
  RECT display{margin, margin, margin + width, margin + tabsHeight};
  // With FALSE the rectangle shrinks from the tab control's bounds to its display area, where the
  // lists go.
  SendMessageW(tabs_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
  for (Tab& tab : tabsState_) {
    MoveWindow(tab.list, display.left, display.top, std::max<int>(display.right - display.left, 0),
               std::max<int>(display.bottom - display.top, 0), TRUE);
    // Column widths depend on the list's new client width, so they follow each move.
    LayoutColumns(tab);
  }
  const int statusTop = client.bottom - margin - statusHeight;
  MoveWindow(status_, margin, statusTop, std::max(width - buttonWidth - margin, 0), statusHeight,
             TRUE);
  // The button is centered vertically in the status line's height.
  MoveWindow(cancel_, margin + width - buttonWidth, statusTop + (statusHeight - buttonHeight) / 2,
             buttonWidth, buttonHeight, TRUE);
}

void MainWindow::LayoutColumns(Tab& tab) {
  RECT client{};
  GetClientRect(tab.list, &client);
  const model::ReportList* list = logic_.state().ListById(tab.listId);
  const std::vector<int> widths = ColumnWidths(list->columns(), client.right - client.left);
  for (size_t column = 0; column < widths.size(); ++column) {
    SendMessageW(tab.list, LVM_SETCOLUMNWIDTH, column, widths[column]);
  }
}

int MainWindow::CurrentTab() const {
  return static_cast<int>(SendMessageW(tabs_, TCM_GETCURSEL, 0, 0));
}

void MainWindow::ShowTab(int index) {
  // -1 from CurrentTab, or any index past the four tabs, changes nothing.
  if (index < 0 || index >= static_cast<int>(tabsState_.size())) return;
  for (size_t i = 0; i < tabsState_.size(); ++i) {
    if (static_cast<int>(i) != index) ShowWindow(tabsState_[i].list, SW_HIDE);
  }
  HWND shown = tabsState_[static_cast<size_t>(index)].list;
  // The lists are siblings of the tab control, so the shown one is raised to the top to paint over
  // it.
  SetWindowPos(shown, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

void MainWindow::RefreshLists() {
  for (Tab& tab : tabsState_) {
    std::vector<model::ReportList::Row> rows = logic_.state().ListById(tab.listId)->Snapshot();
    // Unchanged lists are skipped, which keeps their selection and scroll position.
    if (rows == tab.rows) continue;
    // Drawing is suspended while the items are rebuilt, then the list is repainted once.
    SendMessageW(tab.list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(tab.list, LVM_DELETEALLITEMS, 0, 0);
    for (size_t row = 0; row < rows.size(); ++row) {
      for (size_t column = 0; column < rows[row].size(); ++column) {
        std::wstring text = base::Utf8ToWide(rows[row][column]);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(row);
        item.iSubItem = static_cast<int>(column);
        item.pszText = text.data();
        // Column 0 inserts the row; other columns set subitem text on that row, whose index goes
        // in wParam.
        SendMessageW(tab.list, column == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW,
                     column == 0 ? 0 : row, reinterpret_cast<LPARAM>(&item));
      }
    }
    SendMessageW(tab.list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(tab.list, nullptr, TRUE);
    // tab.rows is what CopySelection reads, so it must match what the list now shows.
    tab.rows = std::move(rows);
  }
}

}  // namespace tolvane::ui::win32
