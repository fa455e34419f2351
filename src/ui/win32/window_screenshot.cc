#include "ui/win32/window_screenshot.h"

#include <string_view>
#include <vector>

#include "ui/win32/bmp_image.h"
#include "ui/win32/report_file.h"

namespace tolvane::ui::win32 {

bool SaveWindowBmp(HWND window, const std::wstring& path, std::string* why) {
  RECT frame{};
  if (!GetWindowRect(window, &frame)) {
    *why = "the window is gone";
    return false;
  }
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  if (width <= 0 || height <= 0) {
    *why = "the window has no size";
    return false;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool drawn = false;
  if (memory != nullptr && bitmap != nullptr) {
    const HGDIOBJ old = SelectObject(memory, bitmap);
    // The pixels on the screen, as the user sees them; a window that cannot be read there
    // (covered, or no screen at all) is asked to draw itself.
    drawn = BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top,
                   SRCCOPY | CAPTUREBLT) != FALSE;
    // 2 = PW_RENDERFULLCONTENT: the window's own drawing, even when covered.
    if (!drawn) drawn = PrintWindow(window, memory, 2) != FALSE;
    GdiFlush();
    SelectObject(memory, old);
  }
  std::vector<uint8_t> bmp;
  if (drawn && bits != nullptr) {
    const auto* pixels = static_cast<const uint8_t*>(bits);
    bmp = Bmp24FromBgrx(width, height, std::span(pixels, static_cast<size_t>(width) * height * 4));
  }
  if (bitmap != nullptr) DeleteObject(bitmap);
  if (memory != nullptr) DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (bmp.empty()) {
    *why = "the window could not be drawn";
    return false;
  }
  return WriteWholeFile(
      path, std::string_view(reinterpret_cast<const char*>(bmp.data()), bmp.size()), why);
}

}  // namespace tolvane::ui::win32
