/*
 * Hands a file path or an address to the shell's "open" verb, run on the main window's thread.
 */
#include "ui/win32/win32_shell.h"

#include "base/wide_text.h"
#include "ui/win32/win32_api.h"

namespace tolvane::ui::win32 {

bool Win32Shell::Open(const std::string& pathOrAddress) {
  const std::wstring target = base::Utf8ToWide(pathOrAddress);
  bool opened = false;
  const bool ran = anchor_.call.Run([&] {
    const HINSTANCE result = ShellExecuteW(anchor_.window.load(), L"open", target.c_str(), nullptr,
                                           nullptr, SW_SHOWNORMAL);
    // Values above 32 mean it was handed on.
    opened = reinterpret_cast<INT_PTR>(result) > 32;
  });
  // False both when the call did not run and when ShellExecuteW did not hand the target on.
  return ran && opened;
}

}  // namespace tolvane::ui::win32
