#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tolvane::ui::win32 {

// A 24-bit BMP file (BITMAPFILEHEADER, BITMAPINFOHEADER, bottom-up rows padded to four bytes)
// of a picture given as 32-bit blue-green-red-unused pixels, top row first, `width` * 4 bytes a
// row: the form GetDIBits hands back for a top-down 32-bit DIB. Empty when the sizes do not
// fit together or the file would pass 2^31 bytes.
std::vector<uint8_t> Bmp24FromBgrx(int width, int height, std::span<const uint8_t> pixels);

}  // namespace tolvane::ui::win32
