/*
 * Shows a modal About box built in memory, not from a resource: ShowAboutBox lays out an icon, two
 * text lines and OK in a DialogTemplate, and AboutProc sets the icon as the dialog starts and ends
 * it on OK or Cancel.
 */
#include "ui/win32/about_box.h"

#include "base/wide_text.h"
#include "ui/win32/dialog_template.h"
#include "ui/win32/win32_messages.h"

namespace tolvane::ui::win32 {
namespace {

constexpr int kIconId = 1020;

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      // lParam is the value ShowAboutBox passed to DialogBoxIndirectParamW: the module handle the
      // icon is loaded from.
      const auto instance = reinterpret_cast<HINSTANCE>(lParam);
      HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(kAppIconId));
      // When the program's icon cannot be loaded, the system's generic application icon is shown
      // instead.
      if (icon == nullptr) icon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
      SendDlgItemMessageW(dialog, kIconId, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        // Escape and the close box arrive as IDCANCEL; either one ends the dialog with that id as
        // its result.
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      break;
    default: break;
  }
  return FALSE;
}

}  // namespace

void ShowAboutBox(HINSTANCE instance, HWND owner, const std::string& versionText) {
  const std::wstring version = base::Utf8ToWide("Tolvane, Version " + versionText);
  DialogTemplate about(DS_MODALFRAME | DS_SHELLFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                       {0, 0, 170, 62}, u"About Tolvane", 8, u"MS Shell Dlg");
  about.AddItem(DialogItemClass::kStatic, WS_CHILD | WS_VISIBLE | SS_ICON, {14, 14, 21, 20},
                kIconId, u"");
  // 0xFFFF leaves the text lines without an id of their own; the wide version text is copied unit
  // by unit, which stays UTF-16 where wchar_t is 16 bits, as on Windows.
  about.AddItem(DialogItemClass::kStatic, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                {42, 14, 120, 8}, 0xFFFF, std::u16string(version.begin(), version.end()));
  about.AddItem(DialogItemClass::kStatic, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                {42, 26, 120, 8}, 0xFFFF, u"Inspector for FIDO security keys");
  about.AddItem(DialogItemClass::kButton, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                {113, 41, 50, 14}, IDOK, u"OK");
  // The vector must outlive the modal call, which reads the template from it until EndDialog.
  const std::vector<uint8_t> bytes = about.Bytes();
  DialogBoxIndirectParamW(instance, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), owner,
                          &AboutProc, reinterpret_cast<LPARAM>(instance));
}

}  // namespace tolvane::ui::win32
