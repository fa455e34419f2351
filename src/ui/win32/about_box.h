#pragma once

#include <string>

#include "ui/win32/win32_api.h"

namespace tolvane::ui::win32 {

// The About box, modal to `owner`: the icon, "Tolvane, Version <version>", a line on what the
// program is, and OK.
void ShowAboutBox(HINSTANCE instance, HWND owner, const std::string& versionText);

}  // namespace tolvane::ui::win32
