/*
 * Checks both decoders: url-alphabet round trips for lengths zero to seven with no padding
 * written, then refusal of padding, impossible lengths, wrong-alphabet characters, blanks and
 * misplaced padding.
 */
#include "metadata/base64url.h"

#include <gtest/gtest.h>

namespace tolvane::metadata {
namespace {

TEST(Base64Url, RoundTripsEveryLength) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 8; ++i) {
    const std::string text = Base64UrlEncode(bytes);
    EXPECT_EQ(text.find('='), std::string::npos);
    EXPECT_EQ(Base64UrlDecode(text), bytes) << text;
    bytes.push_back(static_cast<uint8_t>(0xF0 + i));
  }
  // 0xFB 0xFF splits into the 6-bit groups 62, 63 and 60, the last padded with two zero bits,
  // giving '-', '_' and '8'.
  EXPECT_EQ(Base64UrlEncode({0xFB, 0xFF}), "-_8");
}

TEST(Base64Url, RefusesWhatIsNotStrictBase64Url) {
  for (const char* text : {"QQ==", "Q", "QR", "a+bc", "a/bc", "ab c", "ab.c"}) {
    EXPECT_FALSE(Base64UrlDecode(text)) << text;
  }
}

TEST(Base64Standard, TakesPaddingOnlyAtTheEnd) {
  EXPECT_EQ(Base64StandardDecode("+/8="), (std::vector<uint8_t>{0xFB, 0xFF}));
  EXPECT_EQ(Base64StandardDecode("QQ=="), (std::vector<uint8_t>{'A'}));
  for (const char* text : {"QQ", "Q===", "QQ=A", "-_8=", "QQ= "}) {
    EXPECT_FALSE(Base64StandardDecode(text)) << text;
  }
}

}  // namespace
}  // namespace tolvane::metadata
