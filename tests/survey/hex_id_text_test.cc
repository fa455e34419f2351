#include "survey/hex_id_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::survey {
namespace {

TEST(ParseHexIdTextTest, ReadsLikeWcstoulBase16) {
  struct Case {
    std::string text;
    uint32_t value;
  };
  const std::vector<Case> cases = {
      {"1915", 0x1915},
      {"521F", 0x521F},
      {"521f", 0x521F},
      {"f1d0", 0xF1D0},
      {"  \t1209", 0x1209},
      {"+1209", 0x1209},
      {"0x1209", 0x1209},
      {"0X1209", 0x1209},
      {"1209&pid", 0x1209},  // stops at the first non-hex character
      {"0xg", 0},            // "0" read, stops at 'x'
      {"", 0},
      {"zz", 0},
      {"-1", 0xFFFFFFFF},  // negated modulo 2^32
      {"FFFFFFFF", 0xFFFFFFFF},
      {"100000000", 0xFFFFFFFF},  // out of range saturates
      {"-100000000", 0xFFFFFFFF},
      {"00000000001209", 0x1209},  // leading zeros are no overflow
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    EXPECT_EQ(ParseHexIdText(c.text), c.value);
  }
}

}  // namespace
}  // namespace tolvane::survey
