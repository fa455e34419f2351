// The main window's menu bar, drawn from the shared menu model, and what its own commands do:
// save the report, copy rows; and the About box and the open-failed boxes.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/wide_text.h"
#include "model/report_tabs.h"
#include "report/list_copy.h"
#include "ui/win32/about_box.h"
#include "ui/win32/main_window.h"
#include "ui/win32/report_file.h"
#include "ui/win32/win32_api.h"
#include "ui/window_menu.h"

namespace tolvane::ui::win32 {
namespace {

// Caption of every message box this file opens.
constexpr wchar_t kCaption[] = L"Tolvane";

// The shared menu model's commands this window has, and their command ids.
constexpr struct {
  // Only commands in this table get command ids, accelerators and enabling in OnInitMenuPopup;
  // kChooseKey is handled apart.
  MenuCommand command;
  UINT id;
} kCommandIds[] = {
    {MenuCommand::kSaveReport, kSaveReportCommand},
    {MenuCommand::kExit, kExitCommand},
    {MenuCommand::kCopy, kCopyCommand},
    {MenuCommand::kRefresh, kRefreshCommand},
    {MenuCommand::kFetchFido2, kFetchFido2Command},
    {MenuCommand::kFetchU2f, kFetchU2fCommand},
};

// Gives 0 for a command not in kCommandIds.
UINT CommandId(MenuCommand command) {
  for (const auto& entry : kCommandIds) {
    if (entry.command == command) return entry.id;
  }
  return 0;
}

// A menu item's text as Windows writes it: "..." for the ellipsis, the shortcut after a tab.
std::wstring ItemText(const MenuItem& item) {
  // For a label ending in the ellipsis character, its three bytes become three dots, and any
  // shortcut text follows after a tab so Windows right-aligns it.
  std::string text = item.label;
  constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  if (text.ends_with(kEllipsis))
    text.replace(text.size() - kEllipsis.size(), kEllipsis.size(), "...");
  const std::string keys = ShortcutText(item.shortcut);
  if (!keys.empty()) text += "\t" + keys;
  return base::Utf8ToWide(text);
}

// `commands` as the items of a new popup menu; an empty entry is a separator.
HMENU PopupOf(std::initializer_list<std::optional<MenuCommand>> commands) {
  // Item order follows the initializer list; CreateMenus and main_window_keys.cc both depend on
  // the Key menu having four leading items.
  HMENU menu = CreatePopupMenu();
  for (const std::optional<MenuCommand>& command : commands) {
    if (!command) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    AppendMenuW(menu, MF_STRING, CommandId(*command), ItemText(MenuItemOf(*command)).c_str());
  }
  return menu;
}

void AppendPopup(HMENU bar, HMENU popup, Menu menu) {
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup),
              base::Utf8ToWide(MenuTitle(menu)).c_str());
}

// The accelerator of a shortcut: a letter is its own virtual key; F1..F12 follow each other.
ACCEL AcceleratorOf(const MenuItem& item) {
  const Shortcut& keys = item.shortcut;
  // Function keys count from 1: functionKey 5 gives VK_F1 + 4, which is VK_F5; otherwise the
  // letter itself is the virtual key.
  const WORD key = keys.functionKey > 0 ? static_cast<WORD>(VK_F1 + keys.functionKey - 1)
                                        : static_cast<WORD>(keys.letter);
  const BYTE flags = static_cast<BYTE>(FVIRTKEY | (keys.ctrl ? FCONTROL : 0));
  return {flags, key, static_cast<WORD>(CommandId(item.command))};
}

bool EndsWithNoCase(const std::wstring& text, const std::wstring& suffix) {
  if (text.size() < suffix.size()) return false;
  // Only the tail is compared, ignoring case, so "Report.JSON" ends with ".json".
  return CompareStringOrdinal(text.c_str() + (text.size() - suffix.size()),
                              static_cast<int>(suffix.size()), suffix.c_str(),
                              static_cast<int>(suffix.size()), TRUE) == CSTR_EQUAL;
}

// The clipboard wants CR LF line ends.
std::wstring WithCrLf(const std::string& text) {
  std::string out;
  // About one extra byte per sixteen is reserved for the added carriage returns.
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    // Each line feed gets a carriage return before it, so "a\nb" becomes "a\r\nb".
    if (c == '\n') out += '\r';
    out += c;
  }
  return base::Utf8ToWide(out);
}

bool PutOnClipboard(HWND owner, const std::wstring& text) {
  if (!OpenClipboard(owner)) return false;
  bool ok = false;
  // The byte count includes the terminating null, which CF_UNICODETEXT needs.
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (EmptyClipboard()) {
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
      if (void* target = GlobalLock(memory)) {
        memcpy(target, text.c_str(), bytes);
        GlobalUnlock(memory);
        ok = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
      }
      // The clipboard owns the memory once SetClipboardData took it.
      if (!ok) GlobalFree(memory);
    }
  }
  CloseClipboard();
  return ok;
}

}  // namespace

void MainWindow::CreateMenus() {
  // An empty optional marks a separator for PopupOf.
  constexpr std::nullopt_t kSeparator = std::nullopt;
  HMENU bar = CreateMenu();
  AppendPopup(bar, PopupOf({MenuCommand::kSaveReport, kSeparator, MenuCommand::kExit}),
              Menu::kFile);
  AppendPopup(bar, PopupOf({MenuCommand::kCopy}), Menu::kEdit);
  // The Key menu handle is kept so ShowKeyChoices can append key items and OnInitMenuPopup can
  // recognize it.
  keyMenu_ = PopupOf(
      {MenuCommand::kRefresh, kSeparator, MenuCommand::kFetchFido2, MenuCommand::kFetchU2f});
  AppendPopup(bar, keyMenu_, Menu::kKey);
  SetMenu(hwnd_, bar);

  std::vector<ACCEL> keys;
  for (const auto& entry : kCommandIds) {
    const MenuItem& item = MenuItemOf(entry.command);
    // Only commands with a shortcut get an accelerator entry.
    if (!ShortcutText(item.shortcut).empty()) keys.push_back(AcceleratorOf(item));
  }
  accelerators_ = CreateAcceleratorTableW(keys.data(), static_cast<int>(keys.size()));
}

void MainWindow::OnInitMenuPopup(HMENU menu) {
  for (const auto& entry : kCommandIds) {
    // Every known id is updated in whatever menu opens; an id the menu lacks is ignored by
    // EnableMenuItem.
    const UINT state = model_.Enabled(entry.command) ? MF_ENABLED : MF_GRAYED;
    EnableMenuItem(menu, entry.id, MF_BYCOMMAND | state);
  }
  if (menu != keyMenu_) return;
  const UINT state = model_.Enabled(MenuCommand::kChooseKey) ? MF_ENABLED : MF_GRAYED;
  // Key items exist only up to kKeyChoiceCount, matching what ShowKeyChoices appended.
  for (size_t i = 0; i < model_.keys().size() && i < kKeyChoiceCount; ++i) {
    EnableMenuItem(menu, kKeyChoiceFirstCommand + static_cast<UINT>(i), MF_BYCOMMAND | state);
  }
}

void MainWindow::CopySelection() {
  const int current = CurrentTab();
  // CurrentTab gives -1 when no tab is selected.
  if (current < 0 || current >= static_cast<int>(tabsState_.size())) return;
  const Tab& tab = tabsState_[static_cast<size_t>(current)];
  // The rows as the list shows them, which the user selected.
  std::vector<model::ReportList::Row> rows;
  // Each search starts after the previous selected row and stops at -1 or at a row beyond the copy
  // in tab.rows.
  for (int row = static_cast<int>(
           SendMessageW(tab.list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
       row >= 0 && row < static_cast<int>(tab.rows.size());
       row = static_cast<int>(
           SendMessageW(tab.list, LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED))) {
    rows.push_back(tab.rows[static_cast<size_t>(row)]);
  }
  if (rows.empty()) return;
  if (!PutOnClipboard(hwnd_, WithCrLf(report::RowsAsTabSeparated(rows)))) {
    // The only failure reported is the clipboard write; no selection returns quietly above.
    model_.SetStatus("The clipboard is in use; nothing was copied.");
  }
}

void MainWindow::SaveReport() {
  // Accelerators bypass the menu's graying, so the model is asked again here.
  if (!model_.Enabled(MenuCommand::kSaveReport)) return;
  const WindowModel::ReportFiles files = model_.ReportToSave();

  // The buffer holds the longest path Windows accepts, with the default name copied in first.
  std::vector<wchar_t> path(32768, L'\0');
  const std::wstring initial = L"tolvane-report.txt";
  std::copy(initial.begin(), initial.end(), path.begin());
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = hwnd_;
  dialog.lpstrFilter = L"Text (*.txt)\0*.txt\0JSON (*.json)\0*.json\0";
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = static_cast<DWORD>(path.size());
  dialog.lpstrTitle = L"Save report";
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
  if (!GetSaveFileNameW(&dialog)) return;
  std::wstring chosen(path.data());
  // The JSON filter with a name without an extension means JSON too.
  const bool noExtension = dialog.nFileExtension == 0 || chosen[dialog.nFileExtension - 1] != L'.';
  if (dialog.nFilterIndex == 2 && noExtension) chosen += L".json";
  // The format follows the final name, so "report.txt" chosen under the JSON filter is still saved
  // as text.
  const bool asJson = EndsWithNoCase(chosen, L".json");
  std::string why;
  if (!WriteWholeFile(chosen, asJson ? files.json : files.text, &why)) {
    const std::wstring message = L"Could not save " + chosen + L":\n" + base::Utf8ToWide(why);
    MessageBoxW(hwnd_, message.c_str(), kCaption, MB_OK | MB_ICONWARNING);
    return;
  }
  model_.ReportSaved(base::WideToUtf8(chosen));
}

void MainWindow::ShowAbout() {
  ShowAboutBox(instance_, hwnd_, versionText_);
}

void MainWindow::ShowOpenFailure(const OpenFailure& failure) {
  // A certificate that no program opens has already been written to a file, so the box only says
  // where.
  if (failure.certificate) {
    const std::string text =
        "Windows has no program to open the certificate file.\n\nIt was written to " +
        failure.target + ".";
    MessageBoxW(hwnd_, base::Utf8ToWide(text).c_str(), kCaption, MB_OK | MB_ICONWARNING);
    return;
  }
  const std::string text =
      "Windows could not open the metadata page.\n\nOpen this address in a browser:\n" +
      failure.target + "\n\nCopy the address to the clipboard?";
  // Only a Yes copies the address; a clipboard failure here is not reported.
  if (MessageBoxW(hwnd_, base::Utf8ToWide(text).c_str(), kCaption, MB_YESNO | MB_ICONWARNING) ==
      IDYES) {
    PutOnClipboard(hwnd_, base::Utf8ToWide(failure.target));
  }
}

}  // namespace tolvane::ui::win32
