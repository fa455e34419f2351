#pragma once

#include <string>

#include "ui/win32/win32_api.h"

namespace tolvane::ui::win32 {

// Draws `window` (frame included) into a 24-bit BMP file at `path`: PrintWindow, or a copy of
// the screen's pixels when the window cannot print itself. False with the reason in `why`.
bool SaveWindowBmp(HWND window, const std::wstring& path, std::string* why);

}  // namespace tolvane::ui::win32
