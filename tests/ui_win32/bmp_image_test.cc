/*
 * Tests Bmp24FromBgrx, which turns top-down 4-byte BGRX pixels into a 24-bit uncompressed BMP
 * file: a 54-byte header, then the rows written last picture row first, each padded with zero
 * bytes to a multiple of four. Gradient makes every pixel's bytes encode its own coordinates, so
 * each output byte can be traced back to its source. Le reads the little-endian header fields
 * back. The second test checks that any width, height or pixel count that does not match gives an
 * empty result instead of a file.
 */
#include "ui/win32/bmp_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tolvane::ui::win32 {
namespace {

// Joins `size` bytes from offset `at` with the lowest byte first; bytes 0x36 0 0 0 at offset 10
// read as 54. The caller keeps at + size within the vector.
uint32_t Le(const std::vector<uint8_t>& bytes, size_t at, size_t size) {
  uint32_t value = 0;
  for (size_t i = 0; i < size; ++i) value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
  return value;
}

// Pixel (x, y) of a top-down BGRX picture: blue = x, green = y, red = 200, unused = 255.
std::vector<uint8_t> Gradient(int width, int height) {
  std::vector<uint8_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The casts wrap above 255, which the small sizes here never reach; the 255 in the fourth
      // byte is dropped by the conversion.
      pixels.insert(pixels.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 200, 255});
    }
  }
  return pixels;
}

TEST(BmpImageTest, HeadersRowsBottomUpAndPadding) {
  // Widths 1 to 5 give rows of 3, 6, 9, 12 and 15 bytes: every amount of padding.
  for (int width = 1; width <= 5; ++width) {
    const int height = 3;
    const std::vector<uint8_t> bmp = Bmp24FromBgrx(width, height, Gradient(width, height));
    // Rounds the 3-byte-per-pixel row up to a multiple of four: width 5 gives 15 + 3 = 18, 18 / 4
    // = 4, times 4 = 16, so one padding byte.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    SCOPED_TRACE(width);
    // 14 bytes of file header plus a 40-byte info header come before the pixel rows.
    ASSERT_EQ(bmp.size(), 54 + stride * height);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Le(bmp, 2, 4), bmp.size());
    EXPECT_EQ(Le(bmp, 10, 4), 54u);
    EXPECT_EQ(Le(bmp, 14, 4), 40u);
    EXPECT_EQ(Le(bmp, 18, 4), static_cast<uint32_t>(width));
    EXPECT_EQ(Le(bmp, 22, 4), static_cast<uint32_t>(height));
    // One colour plane, and 24 bits per pixel.
    EXPECT_EQ(Le(bmp, 26, 2), 1u);
    EXPECT_EQ(Le(bmp, 28, 2), 24u);
    EXPECT_EQ(Le(bmp, 30, 4), 0u) << "uncompressed";
    EXPECT_EQ(Le(bmp, 34, 4), stride * height);
    for (int y = 0; y < height; ++y) {
      // The file's first row is the picture's last.
      const size_t row = 54 + static_cast<size_t>(height - 1 - y) * stride;
      for (int x = 0; x < width; ++x) {
        // The first byte of each pixel is blue, so it must equal x.
        EXPECT_EQ(bmp[row + x * 3], x);
        EXPECT_EQ(bmp[row + x * 3 + 1], y);
        EXPECT_EQ(bmp[row + x * 3 + 2], 200);
      }
      // The bytes between the last pixel and the stride must be zero.
      for (size_t pad = static_cast<size_t>(width) * 3; pad < stride; ++pad) {
        EXPECT_EQ(bmp[row + pad], 0);
      }
    }
  }
}

TEST(BmpImageTest, SizesThatDoNotFitGiveNothing) {
  const std::vector<uint8_t> four = Gradient(2, 2);
  EXPECT_TRUE(Bmp24FromBgrx(0, 2, four).empty());
  EXPECT_TRUE(Bmp24FromBgrx(2, 0, four).empty());
  EXPECT_TRUE(Bmp24FromBgrx(-2, -2, four).empty());
  EXPECT_TRUE(Bmp24FromBgrx(3, 2, four).empty()) << "fewer pixels than the size says";
  EXPECT_TRUE(Bmp24FromBgrx(1, 2, four).empty()) << "more pixels than the size says";
  // 2^20 by 2^20 pixels is a byte count far beyond what the header's 32-bit size fields can hold.
  EXPECT_TRUE(Bmp24FromBgrx(1 << 20, 1 << 20, four).empty()) << "overflowing size";
  EXPECT_FALSE(Bmp24FromBgrx(2, 2, four).empty());
}

}  // namespace
}  // namespace tolvane::ui::win32
