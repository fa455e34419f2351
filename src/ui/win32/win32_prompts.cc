/*
 * Runs each message box and the PIN dialog through anchor_.call, with the main window as owner,
 * and hands the answer back to the calling thread.
 */
#include "ui/win32/win32_prompts.h"

#include "base/wide_text.h"
#include "ui/win32/pin_dialog.h"

namespace tolvane::ui::win32 {

int Win32Prompts::Box(const std::string& text, UINT type) {
  // Stays IDCANCEL when the call does not run the box, so an unshown question reads as Cancel.
  int answer = IDCANCEL;
  const std::wstring wide = base::Utf8ToWide(text);
  anchor_.call.Run(
      [&] { answer = MessageBoxW(anchor_.window.load(), wide.c_str(), L"Tolvane", type); });
  return answer;
}

void Win32Prompts::ShowError(const std::string& text) {
  Box(text, MB_OK | MB_ICONERROR);
}

void Win32Prompts::ShowWarning(const std::string& text) {
  Box(text, MB_OK | MB_ICONWARNING);
}

bool Win32Prompts::AskOkCancel(const std::string& text) {
  return Box(text, MB_OKCANCEL | MB_ICONWARNING) == IDOK;
}

bool Win32Prompts::AskPin(base::SecureBuffer* pin) {
  bool ok = false;
  base::SecureBuffer typed;
  anchor_.call.Run([&] { ok = AskPinInDialog(instance_, anchor_.window.load(), &typed); });
  // The PIN goes to a local buffer first and is moved into pin only on OK; otherwise pin is wiped.
  if (pin != nullptr) {
    if (ok) {
      *pin = std::move(typed);
    } else {
      pin->Wipe();
    }
  }
  return ok;
}

}  // namespace tolvane::ui::win32
