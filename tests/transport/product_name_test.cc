#include "transport/product_name.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane::transport {
namespace {

struct NameCase {
  std::string name;
  std::string input;
  std::string expected;
};

class ProductNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ProductNameTest, FitsSixtyThreeUtf16UnitsAsValidUtf8) {
  EXPECT_EQ(NormalizeProductName(GetParam().input), GetParam().expected);
}

std::string Repeat(const std::string& piece, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += piece;
  return out;
}

const std::string kEAcute = "\xC3\xA9";            // U+00E9, one unit
const std::string kKeyEmoji = "\xF0\x9F\x94\x91";  // U+1F511, two units

INSTANTIATE_TEST_SUITE_P(
    Names, ProductNameTest,
    ::testing::Values(
        NameCase{"Empty", "", ""}, NameCase{"ShortAscii", "Security Key", "Security Key"},
        NameCase{"ExactlySixtyThree", std::string(63, 'a'), std::string(63, 'a')},
        NameCase{"LongAscii", std::string(64, 'a'), std::string(63, 'a')},
        NameCase{"TwoByteCharactersCountOnce", Repeat(kEAcute, 70), Repeat(kEAcute, 63)},
        NameCase{"SurrogatePairDoesNotSplit", std::string(62, 'a') + kKeyEmoji,
                 std::string(62, 'a')},
        NameCase{"SurrogatePairThatFits", std::string(61, 'a') + kKeyEmoji,
                 std::string(61, 'a') + kKeyEmoji},
        NameCase{"InvalidBytesBecomeReplacement", "Key\xFF\xC3", "Key\xEF\xBF\xBD\xEF\xBF\xBD"},
        NameCase{"NulEndsTheName", std::string("Key\0junk", 8), "Key"},
        // A product string that would retitle the terminal, then one with a C1 CSI.
        NameCase{"ControlCharactersAreEscaped", "Key\x1B]0;owned\x07", "Key\\x1b]0;owned\\x07"},
        NameCase{"C1ControlIsEscaped",
                 "Key\xC2\x9B"
                 "2J",
                 "Key\\x9b2J"},
        // The limit counts the key's characters: an ESC as the 63rd stays, as its whole escape.
        NameCase{"EscapeAtTheLimitStaysWhole", std::string(62, 'a') + "\x1B" + "b",
                 std::string(62, 'a') + "\\x1b"}),
    [](const auto& tc) { return tc.param.name; });

}  // namespace
}  // namespace tolvane::transport
