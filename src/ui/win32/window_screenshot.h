#pragma once

#include <string>

#include "ui/win32/win32_api.h"

namespace tolvane::ui::win32 {

// Saves `window` (frame included) as a 24-bit BMP file at `path`: the screen's pixels where it
// is, or, when the screen cannot be read, what PrintWindow draws. False with the reason in `why`.
bool SaveWindowBmp(HWND window, const std::wstring& path, std::string* why);

}  // namespace tolvane::ui::win32
