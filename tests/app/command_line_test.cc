#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "model/window_state.h"
#include "report_output.h"
#include "support/fake_ports.h"

namespace tolvane::app {
namespace {

std::optional<Options> Parse(std::vector<std::string> words, std::string* error) {
  std::vector<char*> argv = {const_cast<char*>("tolvane")};
  for (auto& word : words) argv.push_back(word.data());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), error);
}

TEST(CommandLineTest, CommandsAndOptions) {
  std::string error;
  auto options = Parse({"fetch", "fido2", "--demo", "--yes", "--pin-stdin", "--json"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->command, Command::kFetchFido2);
  EXPECT_TRUE(options->demo && options->yes && options->pinFromStdin && options->json);

  options = Parse({"--udp", "localhost:9000", "--udp-listen", "9001", "report"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->command, Command::kReport);
  EXPECT_EQ(*options->udpHost, "localhost");
  EXPECT_EQ(options->udpPort, 9000);
  EXPECT_EQ(options->udpListenPort, 9001);

  options = Parse({"--udp", "8111", "--vendor-ids", "0x1050,0x20A0", "devices"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(*options->udpHost, "127.0.0.1");
  EXPECT_EQ(options->vendorIds, std::make_pair(0x1050u, 0x20A0u));

  options = Parse({}, &error);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->command, Command::kWindow);
}

TEST(CommandLineTest, UsageErrors) {
  const std::vector<std::vector<std::string>> bad = {
      {"fetch"},
      {"fetch", "piv"},
      {"report", "extra"},
      {"--udp"},
      {"--udp", "host:"},
      {"--udp", "host:70000"},
      {"--vendor-ids", "0x1050"},
      {"--vendor-ids", "0x1050,0x10000"},
      {"--bogus"},
      {"frobnicate"},
  };
  for (const auto& words : bad) {
    std::string error;
    EXPECT_FALSE(Parse(words, &error)) << words[0];
    EXPECT_FALSE(error.empty()) << words[0];
  }
}

TEST(CommandLineTest, PortsAreDecimalFromOneTo65535) {
  struct Case {
    std::string text;
    int port;  // 0: a usage error
  };
  const std::vector<Case> cases = {
      {"1", 1},
      {"8111", 8111},
      {"65535", 65535},
      {"010", 10},  // decimal, never octal
      {"07112", 7112},
      {"0", 0},
      {"65536", 0},
      {"4294967297", 0},
      {"99999999999999999999", 0},
      {"0x1F90", 0},
      {"-1", 0},
      {"+80", 0},
      {" 80", 0},
      {"80 ", 0},
      {"8O", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    for (const char* option : {"--udp", "--udp-listen"}) {
      std::string error;
      const auto options = Parse({option, c.text, "devices"}, &error);
      if (c.port == 0) {
        EXPECT_FALSE(options) << option << " '" << c.text << "'";
        EXPECT_NE(error.find("1 to 65535"), std::string::npos) << error;
        continue;
      }
      ASSERT_TRUE(options) << option << " '" << c.text << "': " << error;
      const int parsed = std::string(option) == "--udp" ? options->udpPort : options->udpListenPort;
      EXPECT_EQ(parsed, c.port) << option << " '" << c.text << "'";
    }
  }
  std::string error;
  const auto options = Parse({"--udp", "[::1]:010", "devices"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(*options->udpHost, "::1");
  EXPECT_EQ(options->udpPort, 10);
}

TEST(ReportOutputTest, JsonStringEscapesQuotesBackslashesAndControls) {
  EXPECT_EQ(JsonString("a\"b\\c\nd\x01"), "\"a\\\"b\\\\c\\nd\\u0001\"");
  EXPECT_EQ(JsonString("don\xE2\x80\x99t"), "\"don\xE2\x80\x99t\"");
}

// Whatever the bytes, a JSON string is valid UTF-8 and holds no raw control character.
TEST(ReportOutputTest, JsonStringIsValidUtf8WithEveryControlEscaped) {
  const struct {
    const char* name;
    std::string text;
    std::string json;
  } kCases[] = {
      // A $TMPDIR of Latin-1 bytes: "/tmp/räk" with E4 for the ä.
      {"path that is no UTF-8", "/tmp/r\xE4k/cert.der", "\"/tmp/r\xEF\xBF\xBDk/cert.der\""},
      {"truncated sequence at the end", "a\xE2\x82", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"ESC and BEL", "\x1B]0;t\x07", "\"\\u001b]0;t\\u0007\""},
      {"DEL and C1", "\x7F\xC2\x80\xC2\x9B\xC2\x9F\xC2\xA0",
       "\"\\u007f\\u0080\\u009b\\u009f\xC2\xA0\""},
      {"NUL is escaped, not an end", std::string("a\0b", 3), "\"a\\u0000b\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JsonString(c.text), c.json);
  }
}

TEST(ReportOutputTest, ListsJsonCarriesFilePathsAsValidUtf8) {
  test_support::FakePorts ports;
  model::WindowState state(ports.prompts, ports.shell, ports.clock);
  const std::vector<std::string> files = {"/tmp/\xFF\xFE/tolvane-1.der"};
  const std::string json = FormatListsJson(state, {}, &files);
  EXPECT_NE(json.find("\"files\": [\"/tmp/\xEF\xBF\xBD\xEF\xBF\xBD/tolvane-1.der\"]"),
            std::string::npos)
      << json;
  EXPECT_EQ(base::SanitizeUtf8(json), json);
}

}  // namespace
}  // namespace tolvane::app
