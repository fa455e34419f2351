// What the self-test reads back from the window's controls, its boxes, the clipboard and files.

#include "window_probe.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "base/wide_text.h"

namespace tolvane::app {

// Text longer than 1023 characters is cut off, since WM_GETTEXT is given the buffer's size,
// terminator included.
std::string WindowText(HWND window) {
  wchar_t text[1024] = {};
  // WM_GETTEXT reaches controls of another thread where GetWindowTextW would not.
  SendMessageW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text));
  return base::WideToUtf8(text);
}

// Class names are read into 64 characters, which covers the short names compared here.
std::string ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, static_cast<int>(std::size(name)));
  return base::WideToUtf8(name);
}

// Keeps the visible top-level windows of the thread whose class is "#32770", the class the system
// gives dialog boxes and message boxes alike. The lambda captures nothing, so it converts to the
// callback type, and returning TRUE keeps the enumeration going.
std::vector<HWND> OpenDialogs(DWORD guiThread) {
  std::vector<HWND> found;
  EnumThreadWindows(
      guiThread,
      [](HWND window, LPARAM into) -> BOOL {
        if (IsWindowVisible(window) && ClassOf(window) == "#32770") {
          reinterpret_cast<std::vector<HWND>*>(into)->push_back(window);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Returns the first open dialog whose caption matches exactly.
HWND DialogTitled(DWORD guiThread, const std::string& title) {
  for (HWND dialog : OpenDialogs(guiThread)) {
    if (WindowText(dialog) == title) return dialog;
  }
  return nullptr;
}

// Walks only the direct children, in their window order, and skips empty statics. For example,
// "Fetch?" and "Touch it" give "Fetch? | Touch it".
std::string StaticTexts(HWND dialog) {
  std::string texts;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (ClassOf(child) != "Static") continue;
    const std::string text = WindowText(child);
    if (text.empty()) continue;
    if (!texts.empty()) texts += " | ";
    texts += text;
  }
  return texts;
}

// Posted, so it returns at once even when the click closes a modal box. lParam carries the
// button's handle, as a real click's notification does.
void Press(HWND dialog, int id) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The column count comes from the header, so every row gets one cell per header column. Each cell
// is read into 8192 wide characters, and LVM_GETITEMTEXTW's returned length bounds the text.
Rows ListViewRows(HWND list) {
  const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  const HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  const int columns = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
  Rows out;
  for (int row = 0; row < rows; ++row) {
    model::ReportList::Row cells;
    for (int column = 0; column < columns; ++column) {
      std::vector<wchar_t> text(8192, L'\0');
      LVITEMW item{};
      item.iSubItem = column;
      item.pszText = text.data();
      item.cchTextMax = static_cast<int>(text.size());
      const auto length = static_cast<size_t>(SendMessageW(
          list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
      cells.push_back(base::WideToUtf8(std::wstring_view(text.data(), length)));
    }
    out.push_back(std::move(cells));
  }
  return out;
}

// Rows present in both lists are compared first, and a mismatch reports only the first cells.
// Otherwise a count mismatch is reported; for example, 3 equal rows against 4 give "3 rows,
// expected 4".
std::string FirstDifference(const Rows& shown, const Rows& expected) {
  for (size_t row = 0; row < std::min(shown.size(), expected.size()); ++row) {
    if (shown[row] != expected[row]) {
      const std::string a = shown[row].empty() ? "" : shown[row][0];
      const std::string b = expected[row].empty() ? "" : expected[row][0];
      return "row " + std::to_string(row) + " shows \"" + a + "\"..., expected \"" + b + "\"...";
    }
  }
  if (shown.size() != expected.size()) {
    return std::to_string(shown.size()) + " rows, expected " + std::to_string(expected.size());
  }
  return {};
}

std::string CellOf(const Rows& rows, size_t row, size_t column) {
  return row < rows.size() && column < rows[row].size() ? rows[row][column] : std::string();
}

// Size is the offset of dbcc_name plus the name and its terminator. Only the fields before the
// name are copied, from a zeroed header with its size and type set.
std::vector<uint8_t> BroadcastRecord(const std::wstring& name) {
  std::vector<uint8_t> record(offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) +
                              (name.size() + 1) * sizeof(wchar_t));
  DEV_BROADCAST_DEVICEINTERFACE_W header{};
  header.dbcc_size = static_cast<DWORD>(record.size());
  header.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  std::memcpy(record.data(), &header, offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name));
  std::memcpy(record.data() + offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name), name.c_str(),
              (name.size() + 1) * sizeof(wchar_t));
  return record;
}

// Gives empty text when the clipboard cannot be opened or holds no Unicode text. The characters
// are copied before the unlock.
std::wstring ClipboardText() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = chars;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

// Reads 64 KiB chunks until ReadFile fails or reports 0 bytes at the end. A missing file and an
// empty one both give an empty string.
std::string FileBytes(const std::wstring& path) {
  std::string bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char chunk[65536];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(file);
  return bytes;
}

// GetTempPathW's folder ends in a backslash, so the name is appended directly. A failure or an
// overlong folder gives the bare name, relative to the current folder.
std::wstring TemporaryPath(const std::wstring& name) {
  wchar_t folder[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(static_cast<DWORD>(std::size(folder)), folder);
  if (length == 0 || length > MAX_PATH) return name;
  return std::wstring(folder, length) + name;
}

}  // namespace tolvane::app
