/*
 * Writes a 24-bit bottom-up BMP from 32-bit top-down pixels: size checks first, then the two
 * headers at fixed offsets, then each row copied into its flipped place with every fourth byte
 * dropped.
 */
#include "ui/win32/bmp_image.h"

#include <cstddef>
#include <limits>

namespace tolvane::ui::win32 {
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;

void PutLe(std::vector<uint8_t>& out, size_t at, uint64_t value, size_t bytes) {
  // Writes the low `bytes` bytes of value little-endian at `at`; out must already reach that far.
  for (size_t i = 0; i < bytes; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<uint8_t> Bmp24FromBgrx(int width, int height, std::span<const uint8_t> pixels) {
  if (width <= 0 || height <= 0) return {};
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  constexpr size_t kLimit = std::numeric_limits<int32_t>::max();
  // The pixel buffer must stay under 2^31 bytes; dividing the limit first keeps the check itself
  // from overflowing, and the buffer size must match exactly.
  if (w > kLimit / 4 / h || pixels.size() != w * h * 4) return {};
  // Each row rounds up to a multiple of four bytes: width 5 needs 15 bytes, so the stride is 16.
  const size_t stride = (w * 3 + 3) / 4 * 4;
  const size_t offset = kFileHeaderSize + kInfoHeaderSize;
  if (stride > (kLimit - offset) / h) return {};
  const size_t fileSize = offset + stride * h;

  std::vector<uint8_t> out(fileSize, 0);
  out[0] = 'B';
  out[1] = 'M';
  PutLe(out, 2, fileSize, 4);
  PutLe(out, 10, offset, 4);
  PutLe(out, 14, kInfoHeaderSize, 4);
  PutLe(out, 18, w, 4);
  PutLe(out, 22, h, 4);  // positive: bottom-up rows
  PutLe(out, 26, 1, 2);  // planes
  PutLe(out, 28, 24, 2);
  PutLe(out, 34, stride * h, 4);
  PutLe(out, 38, 3780, 4);  // 96 dots per inch, in dots per metre
  PutLe(out, 42, 3780, 4);
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* source = pixels.data() + y * w * 4;
    // Source row 0 goes to the last file row; the padding bytes keep the zeros the vector was
    // filled with.
    uint8_t* target = out.data() + offset + (h - 1 - y) * stride;
    for (size_t x = 0; x < w; ++x) {
      target[x * 3] = source[x * 4];
      target[x * 3 + 1] = source[x * 4 + 1];
      target[x * 3 + 2] = source[x * 4 + 2];
    }
  }
  return out;
}

}  // namespace tolvane::ui::win32
