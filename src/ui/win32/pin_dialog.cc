#include "ui/win32/pin_dialog.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "base/wide_text.h"
#include "ui/win32/dialog_template.h"
#include "ui/win32/win32_messages.h"

namespace tolvane::ui::win32 {
namespace {

// More than any key takes (CTAP 2.1 allows 63 bytes of UTF-8), little enough to bound the copy.
constexpr int kMaxPinCharacters = 128;

// Overwrites the characters the edit field holds, then empties it: setting a text of the same
// length reuses the field's own storage before it is released.
void ClearEdit(HWND edit) {
  const int length = GetWindowTextLengthW(edit);
  if (length > 0) SetWindowTextW(edit, std::wstring(static_cast<size_t>(length), L' ').c_str());
  SetWindowTextW(edit, L"");
}

void ReadPin(HWND edit, base::SecureBuffer* pin) {
  const int length = std::min(GetWindowTextLengthW(edit), kMaxPinCharacters);
  std::vector<wchar_t> typed(static_cast<size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(edit, typed.data(), static_cast<int>(typed.size()));
  std::string utf8 =
      base::WideToUtf8(std::wstring_view(typed.data(), static_cast<size_t>(std::max(copied, 0))));
  pin->Assign(std::span(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size()));
  base::SecureWipe(utf8);
  SecureZeroMemory(typed.data(), typed.size() * sizeof(wchar_t));
}

INT_PTR CALLBACK PinProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      HWND edit = GetDlgItem(dialog, kPinEditId);
      SendMessageW(edit, EM_LIMITTEXT, kMaxPinCharacters, 0);
      SetFocus(edit);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND: {
      auto* pin = reinterpret_cast<base::SecureBuffer*>(GetWindowLongPtrW(dialog, DWLP_USER));
      HWND edit = GetDlgItem(dialog, kPinEditId);
      if (LOWORD(wParam) == IDOK) {
        ReadPin(edit, pin);
        ClearEdit(edit);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        pin->Wipe();
        ClearEdit(edit);
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      break;
    }
    default: break;
  }
  return FALSE;
}

}  // namespace

bool AskPinInDialog(HINSTANCE instance, HWND owner, base::SecureBuffer* pin) {
  base::SecureBuffer typed;
  // A caption bar without text, no system menu (so no close box), a modal frame.
  DialogTemplate dialog(DS_MODALFRAME | DS_SHELLFONT | WS_POPUP | WS_CAPTION, {0, 0, 220, 89}, u"",
                        8, u"MS Shell Dlg");
  dialog.AddItem(DialogItemClass::kStatic, WS_CHILD | WS_VISIBLE | SS_LEFT, {33, 25, 16, 8}, 0xFFFF,
                 u"PIN:");
  dialog.AddItem(DialogItemClass::kEdit,
                 WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL,
                 {57, 22, 124, 14}, kPinEditId, u"");
  dialog.AddItem(DialogItemClass::kButton, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                 {99, 67, 50, 14}, IDOK, u"OK");
  dialog.AddItem(DialogItemClass::kButton, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                 {153, 67, 50, 14}, IDCANCEL, u"Cancel");
  const std::vector<uint8_t> bytes = dialog.Bytes();
  const INT_PTR result =
      DialogBoxIndirectParamW(instance, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), owner,
                              &PinProc, reinterpret_cast<LPARAM>(&typed));
  if (result != IDOK) {
    if (pin != nullptr) pin->Wipe();
    return false;
  }
  if (pin != nullptr) *pin = std::move(typed);
  return true;
}

}  // namespace tolvane::ui::win32
