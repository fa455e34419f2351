#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/report_list.h"
#include "ui/win32/win32_api.h"

namespace tolvane::app {

using Rows = std::vector<model::ReportList::Row>;

// A window's text (a control's, a box's caption), read by message so that it works across
// threads.
std::string WindowText(HWND window);
std::string ClassOf(HWND window);
// The visible dialog boxes (message boxes, the PIN and About boxes) of the window's thread.
std::vector<HWND> OpenDialogs(DWORD guiThread);
// The open dialog box captioned `title`, or null.
HWND DialogTitled(DWORD guiThread, const std::string& title);
// The texts of a box's static controls joined by " | " (a message box's message among them).
std::string StaticTexts(HWND dialog);
// Presses button `id` of a box, as a click would.
void Press(HWND dialog, int id);

// What a list view shows, read through its messages.
Rows ListViewRows(HWND list);
// The first difference between two sets of rows, or empty when they are equal.
std::string FirstDifference(const Rows& shown, const Rows& expected);
// A cell's text; empty beyond the rows or columns.
std::string CellOf(const Rows& rows, size_t row, size_t column);

// A made-up DEV_BROADCAST_DEVICEINTERFACE_W record for a device interface name.
std::vector<uint8_t> BroadcastRecord(const std::wstring& name);
// The clipboard's text.
std::wstring ClipboardText();
// A whole file's bytes; empty when it cannot be read.
std::string FileBytes(const std::wstring& path);
// `name` in the folder for temporary files.
std::wstring TemporaryPath(const std::wstring& name);

}  // namespace tolvane::app
