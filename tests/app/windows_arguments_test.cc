#include "windows_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "base/wide_text.h"
#endif

namespace tolvane::app {
namespace {

struct QuoteCase {
  const char* name;
  std::string argument;
  std::string quoted;
};

// The rules of the Microsoft C runtime: backslashes are literal except before a quote, where
// 2n backslashes and a quote read back as n backslashes closing or opening a quoted part.
const QuoteCase kQuoteCases[] = {
    {"plain word", "report", "report"},
    {"option with value", "--out=C:\\certs", "--out=C:\\certs"},
    {"empty argument", "", "\"\""},
    {"blank", "C:\\Program Files\\x", "\"C:\\Program Files\\x\""},
    {"tab", "a\tb", "\"a\tb\""},
    {"newline", "a\nb", "\"a\nb\""},
    {"quote", "say \"hi\"", "\"say \\\"hi\\\"\""},
    {"quote without blank", "a\"b", "\"a\\\"b\""},
    {"backslashes before a quote", "a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
    {"trailing backslash with a blank", "C:\\My Dir\\", "\"C:\\My Dir\\\\\""},
    {"trailing backslashes without a blank", "C:\\dir\\\\", "C:\\dir\\\\"},
    {"non-ASCII passes as bytes", "D:\\Nyckel \xC3\xA5\\\xE9\x8D\xB5",
     "\"D:\\Nyckel \xC3\xA5\\\xE9\x8D\xB5\""},
};

TEST(WindowsArgumentsTest, QuotesByTheCRuntimeRules) {
  for (const auto& c : kQuoteCases) {
    EXPECT_EQ(QuoteWindowsArgument(c.argument), c.quoted) << c.name;
  }
}

TEST(WindowsArgumentsTest, CommandLineQuotesTheProgramAndEachArgument) {
  EXPECT_EQ(
      WindowsCommandLine("C:\\Program Files\\Tolvane\\tolvane-window.exe", {"--demo", "", "a b"}),
      "\"C:\\Program Files\\Tolvane\\tolvane-window.exe\" --demo \"\" \"a b\"");
  EXPECT_EQ(WindowsCommandLine("C:\\t\\w.exe", {}), "\"C:\\t\\w.exe\"");
}

#ifdef _WIN32
// What Windows itself reads back from the line the launcher builds: every argument unchanged.
TEST(WindowsArgumentsTest, CommandLineToArgvWReadsEveryArgumentBack) {
  std::vector<std::string> arguments;
  for (const auto& c : kQuoteCases) arguments.push_back(c.argument);
  const std::string program = "C:\\Program Files\\Tolvane\\tolvane-window.exe";
  const std::wstring line = base::Utf8ToWide(WindowsCommandLine(program, arguments));
  int count = 0;
  wchar_t** parsed = CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(parsed, nullptr);
  ASSERT_EQ(static_cast<size_t>(count), arguments.size() + 1);
  EXPECT_EQ(base::WideToUtf8(parsed[0]), program);
  for (size_t i = 0; i < arguments.size(); ++i) {
    EXPECT_EQ(base::WideToUtf8(parsed[i + 1]), arguments[i]) << kQuoteCases[i].name;
  }
  LocalFree(parsed);
}
#endif

}  // namespace
}  // namespace tolvane::app
