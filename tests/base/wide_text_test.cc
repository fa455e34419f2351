#include "base/wide_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane::base {
namespace {

// Text that must survive UTF-8 -> UTF-16 -> UTF-8 unchanged: one to four UTF-8 bytes per
// character, a surrogate pair, and an embedded NUL (a length, not a terminator, bounds it).
struct RoundTripCase {
  const char* name;
  std::string utf8;
  std::wstring wide;
};

TEST(WideTextTest, RoundTripsValidText) {
  const RoundTripCase kCases[] = {
      {"empty", "", L""},
      {"ASCII path", "C:\\Users\\kim\\key.cer", L"C:\\Users\\kim\\key.cer"},
      {"Latin letters", "Nyckel \xC3\xA5\xC3\xA4\xC3\xB6", L"Nyckel \u00E5\u00E4\u00F6"},
      {"CJK", "\xE9\x8D\xB5", L"\u9375"},
      {"beyond the BMP (surrogate pair)", "\xF0\x9F\x94\x91", L"\xD83D\xDD11"},
      {"embedded NUL", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToWide(c.utf8), c.wide);
    EXPECT_EQ(WideToUtf8(c.wide), c.utf8);
  }
}

// Broken input is shown as U+FFFD, never dropped as a whole and never an error.
TEST(WideTextTest, ReplacesInvalidSequences) {
  struct Case {
    const char* name;
    std::string utf8;
    wchar_t replaced_at;  // index in the result that must be U+FFFD
    wchar_t last;         // the valid character after the fault, still decoded
  };
  const Case kCases[] = {
      {"lone continuation byte", "\x80Z", 0, L'Z'},    {"truncated sequence", "\xE9\x8DZ", 0, L'Z'},
      {"overlong slash", "\xC0\xAFZ", 0, L'Z'},        {"byte never in UTF-8", "\xFFZ", 0, L'Z'},
      {"encoded surrogate", "\xED\xA0\x80Z", 0, L'Z'},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::wstring wide = Utf8ToWide(c.utf8);
    ASSERT_GE(wide.size(), 2u);
    EXPECT_EQ(wide[static_cast<size_t>(c.replaced_at)], L'\xFFFD');
    EXPECT_EQ(wide.back(), c.last);
  }
  // A lone surrogate from the wide side becomes EF BF BD, the rest stays.
  EXPECT_EQ(WideToUtf8(std::wstring(L"a\xD800z")), "a\xEF\xBF\xBDz");
}

}  // namespace
}  // namespace tolvane::base
