#include "attestation/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::attestation {
namespace {

std::vector<uint8_t> BytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

// RFC 4648, section 10.
TEST(Base64Test, EncodesTheRfc4648Vectors) {
  const struct {
    const char* plain;
    const char* encoded;
  } kCases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(Base64Encode(BytesOf(c.plain)), c.encoded);
    EXPECT_EQ(Base64Decode(c.encoded), BytesOf(c.plain));
  }
}

TEST(Base64Test, EveryByteValueRoundTripsThroughBothAlphabetEnds) {
  std::vector<uint8_t> all(256);
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i);
  const std::string text = Base64Encode(all);
  EXPECT_EQ(text.size(), 344u);
  EXPECT_NE(text.find('+'), std::string::npos);
  EXPECT_NE(text.find('/'), std::string::npos);
  EXPECT_EQ(Base64Decode(text), all);
  EXPECT_EQ(Base64Encode(std::vector<uint8_t>{0xFB, 0xFF}), "+/8=");
}

TEST(Base64Test, DecodingSkipsForeignCharactersAndStopsAtZero) {
  const struct {
    const char* name;
    std::string text;
    const char* plain;
  } kCases[] = {
      {"blanks and line breaks", "Zm9v\r\nYm Fy\t", "foobar"},
      {"other punctuation", "Zm!9v-Y*mFy", "foobar"},
      {"zero character ends the text", std::string("Zm9v\0Ym Fy", 10), "foo"},
      {"no padding", "Zm9vYg", "foob"},
      {"one pad", "Zm9vYmE=", "fooba"},
      {"pad in the middle of a group of two", "Zm=9v", "foo"},
      {"pad after a full group", "Zm9v=Zm9v", "foofoo"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Base64Decode(c.text), BytesOf(c.plain));
  }
}

// An "=" after a group's single character, not followed by another "=", makes the whole result
// empty, whatever came before.
TEST(Base64Test, APadAfterASingleCharacterEmptiesTheResult) {
  const struct {
    const char* text;
    bool empty;
  } kCases[] = {
      {"Z=", true},        {"Zm9vZ=", true},      {"Zm9vZ=Zm9v", true},
      {"Zm9vZ==", true},  // the second "=" also follows the single character
      {"Zm9vZ=\n=", true}, {"Zm9vZ==Zm9v", true}, {"Zm9vZm==", false},
      {"Zm9v=", false},    {"=Zm9v", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Base64Decode(c.text).empty(), c.empty);
  }
  // The walk stops at the given length, so an "=" beyond it is not looked at.
  EXPECT_TRUE(Base64Decode(std::string_view("Zm9vZ==", 6)).empty());
}

TEST(Base64Test, EmptyTextDecodesToNothing) {
  EXPECT_TRUE(Base64Decode("").empty());
  EXPECT_TRUE(Base64Decode("====").empty());
}

}  // namespace
}  // namespace tolvane::attestation
