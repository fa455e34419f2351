// The main window's menu bar and what its commands do: save the report, copy rows, survey
// again, fetch; and the About box and the open-failed boxes.

#include <string>
#include <vector>

#include "base/wide_text.h"
#include "model/report_tabs.h"
#include "report/list_copy.h"
#include "report/report_output.h"
#include "ui/win32/about_box.h"
#include "ui/win32/main_window.h"
#include "ui/win32/report_file.h"
#include "ui/win32/win32_api.h"

namespace tolvane::ui::win32 {
namespace {

constexpr wchar_t kCaption[] = L"Tolvane";

// Menu commands that read the lists or talk to the key: off while a job runs.
constexpr UINT kKeyCommands[] = {kSaveReportCommand, kRefreshCommand, kFetchFido2Command,
                                 kFetchU2fCommand};

bool EndsWithNoCase(const std::wstring& text, const std::wstring& suffix) {
  if (text.size() < suffix.size()) return false;
  return CompareStringOrdinal(text.c_str() + (text.size() - suffix.size()),
                              static_cast<int>(suffix.size()), suffix.c_str(),
                              static_cast<int>(suffix.size()), TRUE) == CSTR_EQUAL;
}

// The clipboard wants CR LF line ends.
std::wstring WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return base::Utf8ToWide(out);
}

bool PutOnClipboard(HWND owner, const std::wstring& text) {
  if (!OpenClipboard(owner)) return false;
  bool ok = false;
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
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, kSaveReportCommand, L"&Save report...\tCtrl+S");
  AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(file, MF_STRING, kExitCommand, L"E&xit");
  HMENU edit = CreatePopupMenu();
  AppendMenuW(edit, MF_STRING, kCopyCommand, L"&Copy\tCtrl+C");
  HMENU key = CreatePopupMenu();
  AppendMenuW(key, MF_STRING, kRefreshCommand, L"&Refresh\tF5");
  AppendMenuW(key, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(key, MF_STRING, kFetchFido2Command, L"Fetch &FIDO2 certificates");
  AppendMenuW(key, MF_STRING, kFetchU2fCommand, L"Fetch &U2F certificates");
  keyMenu_ = key;
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), L"&Edit");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(key), L"&Key");
  SetMenu(hwnd_, bar);

  ACCEL keys[] = {
      {FVIRTKEY | FCONTROL, 'S', static_cast<WORD>(kSaveReportCommand)},
      {FVIRTKEY | FCONTROL, 'C', static_cast<WORD>(kCopyCommand)},
      {FVIRTKEY, VK_F5, static_cast<WORD>(kRefreshCommand)},
  };
  accelerators_ = CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));
}

void MainWindow::EnableKeyCommands(HMENU menu) {
  const UINT state = Busy() ? MF_GRAYED : MF_ENABLED;
  for (UINT command : kKeyCommands) EnableMenuItem(menu, command, MF_BYCOMMAND | state);
}

void MainWindow::Refresh() {
  if (Busy() || shutDown_) return;
  QueueRefresh();
}

void MainWindow::FetchFromMenu(int listId) {
  if (Busy() || shutDown_) return;
  // Only once a survey has put the list's tips in place; the user sees the list it fills.
  if (!logic_.FetchOffered(listId)) return;
  for (size_t i = 0; i < tabsState_.size(); ++i) {
    if (tabsState_[i].listId == listId) {
      SendMessageW(tabs_, TCM_SETCURSEL, i, 0);
      ShowTab(static_cast<int>(i));
    }
  }
  const WindowCommand fetch =
      listId == model::kFido2ListId ? WindowCommand::kFetchFido2 : WindowCommand::kFetchU2f;
  QueueCommand({fetch, listId});
}

void MainWindow::CopySelection() {
  const int current = CurrentTab();
  if (current < 0 || current >= static_cast<int>(tabsState_.size())) return;
  const Tab& tab = tabsState_[static_cast<size_t>(current)];
  // The rows as the list shows them, which the user selected.
  std::vector<model::ReportList::Row> rows;
  for (int row = static_cast<int>(
           SendMessageW(tab.list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
       row >= 0 && row < static_cast<int>(tab.rows.size());
       row = static_cast<int>(
           SendMessageW(tab.list, LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED))) {
    rows.push_back(tab.rows[static_cast<size_t>(row)]);
  }
  if (rows.empty()) return;
  if (!PutOnClipboard(hwnd_, WithCrLf(report::RowsAsTabSeparated(rows)))) {
    SetStatus("The clipboard is in use; nothing was copied.");
  }
}

void MainWindow::SaveReport() {
  if (Busy() || shutDown_) return;
  // Formatted before the dialog opens: a device event while it is open may start a survey that
  // rewrites the lists. The window answers its questions in boxes, so it has no messages to
  // record, like `tolvane report` on a key that answers.
  const std::string text = report::FormatListsText(logic_.state());
  const std::string json = report::FormatListsJson(logic_.state(), {}, nullptr);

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
  const bool asJson = EndsWithNoCase(chosen, L".json");
  std::string why;
  if (!WriteWholeFile(chosen, asJson ? json : text, &why)) {
    const std::wstring message = L"Could not save " + chosen + L":\n" + base::Utf8ToWide(why);
    MessageBoxW(hwnd_, message.c_str(), kCaption, MB_OK | MB_ICONWARNING);
    return;
  }
  SetStatus("Report saved to " + base::WideToUtf8(chosen) + ".");
}

void MainWindow::ShowAbout() {
  ShowAboutBox(instance_, hwnd_, versionText_);
}

void MainWindow::ShowOpenFailures() {
  for (;;) {
    OpenFailure failure;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (openFailures_.empty()) return;
      failure = std::move(openFailures_.front());
      openFailures_.pop_front();
    }
    if (shutDown_) return;
    if (failure.certificate) {
      const std::string text =
          "Windows has no program to open the certificate file.\n\nIt was written to " +
          failure.target + ".";
      MessageBoxW(hwnd_, base::Utf8ToWide(text).c_str(), kCaption, MB_OK | MB_ICONWARNING);
      continue;
    }
    const std::string text =
        "Windows could not open the metadata page.\n\nOpen this address in a browser:\n" +
        failure.target + "\n\nCopy the address to the clipboard?";
    if (MessageBoxW(hwnd_, base::Utf8ToWide(text).c_str(), kCaption, MB_YESNO | MB_ICONWARNING) ==
        IDYES) {
      PutOnClipboard(hwnd_, base::Utf8ToWide(failure.target));
    }
  }
}

}  // namespace tolvane::ui::win32
