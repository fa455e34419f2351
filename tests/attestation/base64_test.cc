/*
 * Checks the attestation Base64 encoder against the RFC 4648 vectors and against all 256 byte
 * values. Every encoding is then read back through the metadata module's standard-alphabet
 * decoder, so the two modules must agree with each other.
 */
#include "attestation/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metadata/base64url.h"

namespace tolvane::attestation {
namespace {

// Copies the characters of text into bytes, one per char, with no terminator, so an empty text
// gives no bytes.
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
    EXPECT_EQ(metadata::Base64StandardDecode(c.encoded), BytesOf(c.plain));
  }
}

// All 256 values cover every 6-bit index at least once, so both ends of the alphabet, '+' and '/',
// must show up in the text.
TEST(Base64Test, EveryByteValueRoundTripsThroughBothAlphabetEnds) {
  std::vector<uint8_t> all(256);
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i);
  const std::string text = Base64Encode(all);
  // 256 bytes make 85 full groups of three with one byte left over. That gives 86 groups of four
  // characters, 344 in all, and the last group ends in two '=' signs.
  EXPECT_EQ(text.size(), 344u);
  EXPECT_NE(text.find('+'), std::string::npos);
  EXPECT_NE(text.find('/'), std::string::npos);
  EXPECT_EQ(metadata::Base64StandardDecode(text), all) << "a strict decoder reads it back";
  // 0xFB 0xFF gives the bits 111110 111111 1111, padded with 00: the values 62 and 63 are '+' and
  // '/', 60 is '8', and one '=' fills the group.
  EXPECT_EQ(Base64Encode(std::vector<uint8_t>{0xFB, 0xFF}), "+/8=");
}

}  // namespace
}  // namespace tolvane::attestation
