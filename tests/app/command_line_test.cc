/*
 * Exercises ParseCommandLine through a Parse helper that builds argv the way main receives it. The
 * tests cover accepted command lines and the Options fields they set, and usage errors with their
 * one-line, escaped wording and near-miss suggestions. They also cover GNU forms such as
 * abbreviations, --opt=value and per-command help, and the range and form of port numbers. One
 * test walks OptionTable to show that every long option changes some field of Options, and UsageOf
 * is checked for each command. The ReportOutputTest cases check that JsonString and
 * FormatListsJson emit valid UTF-8 with control and reordering characters escaped.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "base/text.h"
#include "model/window_state.h"
#include "option_table.h"
#include "report/report_output.h"
#include "support/fake_ports.h"
#include "support/scoped_env.h"

namespace tolvane::app {

using report::FormatListsJson;
using report::JsonString;

namespace {

// words is taken by value, so its strings stay alive and writable for the whole call; argv holds
// pointers into them, behind the program name that ParseCommandLine expects first.
std::optional<Options> Parse(std::vector<std::string> words, std::string* error) {
  std::vector<char*> argv = {const_cast<char*>("tolvane")};
  for (auto& word : words) argv.push_back(word.data());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), error);
}

TEST(CommandLineTest, CommandsAndOptions) {
  std::string error;
  // Options may follow the command and its list name; all four flags land in their own fields.
  auto options = Parse({"fetch", "fido2", "--demo", "--yes", "--pin-stdin", "--json"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->command, Command::kFetchFido2);
  EXPECT_TRUE(options->demo && options->yes && options->pinFromStdin && options->json);

  // HOST:PORT splits into udpHost and udpPort, and --udp-listen gives the local port.
  options = Parse({"--udp", "localhost:9000", "--udp-listen", "9001", "report"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->command, Command::kReport);
  EXPECT_EQ(*options->udpHost, "localhost");
  EXPECT_EQ(options->udpPort, 9000);
  EXPECT_EQ(options->udpListenPort, 9001);

  // Several keys: every endpoint in order, the first also as the single one.
  options = Parse({"--udp", "9000", "--udp-listen", "7000", "--udp", "[::1]:9001", "--udp-listen",
                   "7001", "report", "--each-key", "--json-lines", "--device", "2"},
                  &error);
  ASSERT_TRUE(options) << error;
  using Endpoints = std::vector<std::pair<std::string, uint16_t>>;
  EXPECT_EQ(options->udpEndpoints, (Endpoints{{"127.0.0.1", 9000}, {"::1", 9001}}));
  EXPECT_EQ(options->udpListenPorts, (std::vector<uint16_t>{7000, 7001}));
  // The single-key fields mirror the first endpoint and the first listen port.
  EXPECT_EQ(*options->udpHost, "127.0.0.1");
  EXPECT_EQ(options->udpPort, 9000);
  EXPECT_EQ(options->udpListenPort, 7000);
  EXPECT_TRUE(options->eachKey && options->jsonLines);
  // --device is kept as the text typed, not as a number.
  EXPECT_EQ(options->device, "2");

  options = Parse({"--udp", "8111", "--vendor-ids", "0x1050,0x20A0", "devices"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(*options->udpHost, "127.0.0.1");
  // Two hexadecimal ids separated by a comma become the pair; a bare port still gets the loopback
  // host.
  EXPECT_EQ(options->vendorIds, std::make_pair(0x1050u, 0x20A0u));

  options = Parse({"devices", "--all", "--any-vendor"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->command, Command::kDevices);
  EXPECT_TRUE(options->all && options->anyVendor);

  // With no words at all the window is the command and neither devices flag is set.
  options = Parse({}, &error);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->command, Command::kWindow);
  EXPECT_FALSE(options->all || options->anyVendor);

  // Both the separate-word and the = form of a valued option are accepted.
  options = Parse({"--replay", "session.jsonl", "--record=again.jsonl", "report"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->replayFile, "session.jsonl");
  EXPECT_EQ(options->recordFile, "again.jsonl");

  options = Parse({"diagnose", "--demo", "--out", "bundle"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->command, Command::kDiagnose);
  EXPECT_EQ(options->outDir, "bundle");
  options = Parse({"mds", "info", "blob.jwt", "--mds-root=root.pem"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->command, Command::kMdsInfo);
  EXPECT_EQ(options->mdsInfoFile, "blob.jwt");
  EXPECT_EQ(options->mdsRoot, "root.pem");

  options = Parse({"--mds-url", "http://127.0.0.1:8000/", "mds", "update"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->command, Command::kMdsUpdate);
  EXPECT_EQ(options->mdsUrl, "http://127.0.0.1:8000/");

  options = Parse({"report", "--demo", "--mds-demo"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_TRUE(options->mdsDemo);
  options = Parse({"mds", "import", "blob.jwt", "--mds-at", "2021-06-01"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->command, Command::kMdsImport);
  EXPECT_EQ(options->mdsInfoFile, "blob.jwt");
  EXPECT_EQ(options->mdsAt, "2021-06-01");
  // mds import without a file is refused and the message says what is missing.
  EXPECT_FALSE(Parse({"mds", "import"}, &error));
  EXPECT_NE(error.find("mds import wants the FILE"), std::string::npos) << error;
  // 2021-02-30 has the right shape but names no real day, so the date check goes beyond the form.
  EXPECT_FALSE(Parse({"mds", "info", "--mds-at", "2021-02-30"}, &error));
  EXPECT_NE(error.find("--mds-at wants a date"), std::string::npos) << error;
  options = Parse({"report", "--mds", "blob.jwt"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->mdsFile, "blob.jwt");
  options = Parse({"mds", "info", "--mds-crl", "a.crl", "--mds-crl=b.pem"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->mdsCrls, (std::vector<std::string>{"a.crl", "b.pem"}));
  // An empty value counts as no file.
  EXPECT_FALSE(Parse({"mds", "info", "--mds-crl", ""}, &error));
  EXPECT_NE(error.find("--mds-crl wants a file"), std::string::npos) << error;
}

// Every usage error is one line naming what was wrong, and main adds only where to look.
TEST(CommandLineTest, UsageErrors) {
  // The escape cases show two kinds of treatment: a lone 0x9b byte is invalid UTF-8 and becomes
  // U+FFFD, while the valid two-byte encoding C2 9B of the same C1 control is escaped as \x9b. CR
  // and LF are escaped too, so the error stays on one line.
  const struct {
    std::vector<std::string> words;
    std::string says;
  } kCases[] = {
      {{"fetch"}, "fetch wants fido2 or u2f"},
      {{"fetch", "piv"}, "fetch wants fido2 or u2f, not 'piv'"},
      {{"report", "extra"}, "unexpected argument 'extra' after report"},
      {{"fetch", "u2f", "fido2"}, "unexpected argument 'fido2' after fetch"},
      {{"--udp"}, "--udp needs a value"},
      {{"report", "--out"}, "--out needs a value"},
      {{"--udp", "host:"}, "1 to 65535"},
      {{"--udp", "host:70000"}, "1 to 65535"},
      {{"--vendor-ids", "0x1050"}, "--vendor-ids wants two ids"},
      {{"--vendor-ids", "0x1050,0x10000"}, "--vendor-ids wants two ids"},
      {{"--vendor-ids", " 0x1050,0x20A0"}, "--vendor-ids wants two ids"},
      {{"--vendor-ids", "0x1050,-1"}, "--vendor-ids wants two ids"},
      {{"--vendor-ids", "0x,0x20A0"}, "--vendor-ids wants two ids"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--bogus=1", "report"}, "unknown option '--bogus'"},
      {{"-x", "report"}, "unknown option '-x'"},
      {{"--json=yes", "report"}, "option '--json' takes no value"},
      {{"--u", "8111", "report"}, "option '--u' is ambiguous: --udp --udp-listen"},
      // --json-lines makes every shortening of --json ambiguous.
      {{"--js", "report"}, "option '--js' is ambiguous: --json --json-lines"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"--", "--json"}, "unknown command '--json'"},
      {{"-"}, "unknown command '-'"},
      {{"report", "--out", "certs"}, "--out goes with fetch only"},
      {{"devices", "--pem"}, "--pem goes with fetch only"},
      {{"--force"}, "--force goes with fetch only"},
      {{"report", "--all"}, "--all goes with devices only"},
      {{"--all"}, "--all goes with devices only"},
      {{"fetch", "fido2", "--out="}, "--out wants a directory"},
      {{"report", "--screenshots", "shots"}, "--screenshots goes with the window only"},
      {{"devices", "--each-key"}, "--each-key goes with report only"},
      {{"fetch", "u2f", "--json-lines"}, "--json-lines goes with report only"},
      {{"report", "--json-lines"}, "--json-lines goes with --each-key only"},
      {{"report", "--each-key", "--json", "--json-lines"},
       "--json and --json-lines exclude each other"},
      {{"report", "--device="}, "--device wants a key"},
      // A near miss names the word that was meant.
      {{"reprot"}, "unknown command 'reprot'; did you mean 'report'?"},
      {{"rep", "--json"}, "did you mean 'report'?"},
      {{"devics"}, "did you mean 'devices'?"},
      {{"fecth", "fido2"}, "did you mean 'fetch'?"},
      {{"fetch", "fido"}, "not 'fido'; did you mean 'fido2'?"},
      {{"fetch", "u2"}, "did you mean 'u2f'?"},
      {{"--jsno", "report"}, "unknown option '--jsno'; did you mean '--json'?"},
      {{"--vendorids=0x1,0x2"}, "did you mean '--vendor-ids'?"},
      {{"-v"}, "did you mean '-V'?"},
      {{"report", "--replay="}, "--replay wants a file"},
      {{"--record"}, "--record needs a value"},
      {{"--demo", "--replay", "r.jsonl", "report"}, "--demo and --replay cannot be used together"},
      {{"--replay", "r.jsonl", "--udp", "8111"}, "--udp and --replay cannot be used together"},
      {{"diagnose", "--record", "r.jsonl"}, "diagnose records into its bundle"},
      {{"diagnose", "--out", "d", "--pem"}, "--pem goes with fetch only"},
      {{"diagnose", "extra"}, "unexpected argument 'extra' after diagnose"},
      {{"diagnos"}, "did you mean 'diagnose'?"},
      // A word repeated in the message is escaped as key text is: a file name from a glob
      // drives no terminal.
      {{"mds", "info", "a.jwt", "b\x1b]0;PWN\a\x1b[2J.jwt"},
       "unexpected argument 'b\\x1b]0;PWN\\x07\\x1b[2J.jwt' after mds"},
      {{"\x1b[2Jreport"}, "unknown command '\\x1b[2Jreport'"},
      {{"--\x1b[31m", "report"}, "unknown option '--\\x1b[31m'"},
      {{"-\a", "report"}, "unknown option '-\\x07'"},
      {{"fetch",
        "\x9b"
        "2J"},
       "fetch wants fido2 or u2f, not '\xEF\xBF\xBD"
       "2J'"},
      {{"fetch",
        "\xC2\x9B"
        "2J"},
       "fetch wants fido2 or u2f, not '\\x9b"
       "2J'"},
      {{"mds", "\r\n"}, "mds wants update, info or import, not '\\x0d\\x0a'"},
  };
  // For each case the parse fails, and the error holds the expected words on one line. It is
  // unchanged by SanitizeUntrustedText, and UsageErrorText wraps it with the program prefix and
  // the help hint.
  for (const auto& c : kCases) {
    std::string error;
    const std::string shown = ::testing::PrintToString(c.words);
    EXPECT_FALSE(Parse(c.words, &error)) << shown;
    EXPECT_NE(error.find(c.says), std::string::npos) << shown << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << shown << ": " << error;
    EXPECT_EQ(base::SanitizeUntrustedText(error), error) << shown;
    EXPECT_EQ(UsageErrorText(error), "tolvane: " + error + "\nTry 'tolvane --help'.\n");
  }
  // Far from every command, nothing is suggested.
  for (const char* word : {"frobnicate", "x", "fetchall"}) {
    std::string error;
    EXPECT_FALSE(Parse({word}, &error));
    // A word that resembles no command gets the bare unknown-command error with no suggestion.
    EXPECT_EQ(error.find("did you mean"), std::string::npos) << error;
  }
}

// GNU forms: options anywhere, --opt=value, unique abbreviations, -h and -V, "--".
TEST(CommandLineTest, GnuFormsAndPerCommandHelp) {
  using Set = void (*)(Options&);
  // Each case states the expected result as a change to default-constructed Options, so only what
  // the words ask for has to be written out.
  const struct {
    std::vector<std::string> words;
    Set want;  // from the defaults to what the words ask for
  } kCases[] = {
      {{"--udp=9000", "report"},
       [](Options& o) {
         o.command = Command::kReport;
         o.udpHost = "127.0.0.1";
         o.udpPort = 9000;
       }},
      {{"report", "--udp-listen=9001"},
       [](Options& o) {
         o.command = Command::kReport;
         o.udpListenPort = 9001;
       }},
      {{"report", "--json"},
       [](Options& o) {
         o.command = Command::kReport;
         o.json = true;
       }},
      {{"--json", "devices"},
       [](Options& o) {
         o.command = Command::kDevices;
         o.json = true;
       }},
      {{"fetch", "--yes", "u2f"},
       [](Options& o) {
         o.command = Command::kFetchU2f;
         o.yes = true;
       }},
      {{"--dem", "--udp-l", "9002", "devices"},
       [](Options& o) {
         o.command = Command::kDevices;
         o.demo = true;
         o.udpListenPort = 9002;
       }},
      {{"--", "report"}, [](Options& o) { o.command = Command::kReport; }},
      {{"--json", "--", "devices"},
       [](Options& o) {
         o.command = Command::kDevices;
         o.json = true;
       }},
      {{"--vendor-ids=0100,0x20a0", "devices"},
       [](Options& o) {
         o.command = Command::kDevices;
         o.vendorIds = std::make_pair(100u, 0x20A0u);  // decimal, never octal
       }},
      {{"fetch", "fido2", "--out", "certs", "--pem", "--force"},
       [](Options& o) {
         o.command = Command::kFetchFido2;
         o.outDir = "certs";
         o.pem = o.force = true;
       }},
      {{"--out=d", "fetch", "u2f", "--pin-stdin"},
       [](Options& o) {
         o.command = Command::kFetchU2f;
         o.outDir = "d";
         o.pinFromStdin = true;
       }},
      {{"--demo", "--screenshots=shots"},
       [](Options& o) {
         o.demo = true;
         o.screenshotDir = "shots";
       }},
      {{"-V"}, [](Options& o) { o.command = Command::kVersion; }},
      {{"--vers"}, [](Options& o) { o.command = Command::kVersion; }},
      {{"-h"}, [](Options& o) { o.command = Command::kHelp; }},
      {{"-hV"}, [](Options& o) { o.command = Command::kHelp; }},
      {{"--help", "report"},
       [](Options& o) {
         // --help before a command makes that command the help topic.
         o.command = Command::kHelp;
         o.helpTopic = Command::kReport;
       }},
      {{"devices", "-h"},
       [](Options& o) {
         o.command = Command::kHelp;
         o.helpTopic = Command::kDevices;
       }},
      {{"fetch", "--help"},
       [](Options& o) {
         o.command = Command::kHelp;
         // fetch with no list name still gives help, with the topic kFetchFido2.
         o.helpTopic = Command::kFetchFido2;
       }},
      {{"fetch", "u2f", "-h"},
       [](Options& o) {
         o.command = Command::kHelp;
         o.helpTopic = Command::kFetchU2f;
       }},
      // Asking for help is answered even around a mistake.
      {{"--help", "frobnicate"}, [](Options& o) { o.command = Command::kHelp; }},
      {{"report", "--bogus", "--help"},
       [](Options& o) {
         // The unknown --bogus is no error here because --help was asked for, and the topic is the
         // command given.
         o.command = Command::kHelp;
         o.helpTopic = Command::kReport;
       }},
  };
  // Only the fields listed below are compared, so a case cannot catch a stray change to any other
  // field.
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    std::string error;
    const auto got = Parse(c.words, &error);
    ASSERT_TRUE(got) << error;
    Options want;
    c.want(want);
    EXPECT_EQ(got->command, want.command);
    EXPECT_EQ(got->helpTopic, want.helpTopic);
    EXPECT_EQ(got->demo, want.demo);
    EXPECT_EQ(got->json, want.json);
    EXPECT_EQ(got->yes, want.yes);
    EXPECT_EQ(got->pinFromStdin, want.pinFromStdin);
    EXPECT_EQ(got->udpHost, want.udpHost);
    EXPECT_EQ(got->udpPort, want.udpPort);
    EXPECT_EQ(got->udpListenPort, want.udpListenPort);
    EXPECT_EQ(got->vendorIds, want.vendorIds);
    EXPECT_EQ(got->screenshotDir, want.screenshotDir);
    EXPECT_EQ(got->outDir, want.outDir);
    EXPECT_EQ(got->pem, want.pem);
    EXPECT_EQ(got->force, want.force);
  }
}

// getopt stops at the first word that is no option when POSIXLY_CORRECT is set, unless told to
// hand such words back in place; the order stays free either way.
TEST(CommandLineTest, OrderStaysFreeUnderPosixlyCorrect) {
  std::string error;
  std::optional<Options> options;
  {
    // The variable is set only inside the braces, so ScopedEnv has restored the environment before
    // the assertions run.
    test_support::ScopedEnv posixlyCorrect("POSIXLY_CORRECT", "1");
    ASSERT_TRUE(posixlyCorrect.ok());
    // A getopt that stopped at "fetch" would leave --yes and --out unread; the assertions show
    // they were parsed anyway.
    options = Parse({"fetch", "u2f", "--yes", "--out=d"}, &error);
  }
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->command, Command::kFetchU2f);
  EXPECT_TRUE(options->yes);
  EXPECT_EQ(options->outDir, "d");
}

TEST(CommandLineTest, EachCommandHasItsOwnUsage) {
  const struct {
    Command command;
    const char* starts;
    const char* mentions;
    const char* omits;
  } kCases[] = {
      {Command::kReport, "Usage: tolvane report", "--json", "--pin-stdin"},
      {Command::kDevices, "Usage: tolvane devices", "--vendor-ids", "--out"},
      {Command::kDiagnose, "Usage: tolvane diagnose", "environment.txt", "--pin-stdin"},
      {Command::kFetchFido2, "Usage: tolvane fetch fido2|u2f", "--out DIR", "--screenshots"},
      {Command::kFetchU2f, "Usage: tolvane fetch fido2|u2f", "--pem", "--version"},
      {Command::kWindow, "Usage: tolvane [OPTIONS] [COMMAND]", "COMMAND --help", "--screenshots"},
  };
  for (const auto& c : kCases) {
    const std::string usage = UsageOf(c.command);
    // rfind with position 0 matches only at the start, so this checks that the usage begins with
    // the expected line.
    EXPECT_EQ(usage.rfind(c.starts, 0), 0u) << usage;
    EXPECT_NE(usage.find(c.mentions), std::string::npos) << c.starts;
    EXPECT_EQ(usage.find(c.omits), std::string::npos) << c.starts;
  }
  // Help with no topic shows the general usage, the same as the window's.
  EXPECT_EQ(UsageOf(Command::kHelp), UsageOf(Command::kWindow));
}

// The parser keeps each option of the table somewhere in Options: a row it has no place for would
// be accepted and then do nothing.
TEST(CommandLineTest, EveryOptionInTheTableIsKept) {
  // A value each can take, by what it stands for; "x" for the rest.
  const std::map<std::string, std::string> kValues = {{"[HOST:]PORT", "9000"},
                                                      {"PORT", "9001"},
                                                      {"0xAAAA,0xBBBB", "0x1050,0x20A0"},
                                                      {"DATE", "2021-06-01"}};
  // The options refused without another.
  const std::map<std::string, std::string> kNeeds = {{"--json-lines", "--each-key"},
                                                     {"--mds-demo", "--demo"}};
  const std::pair<Command, std::vector<std::string>> kCommands[] = {
      {Command::kReport, {"report"}},
      {Command::kFetchFido2, {"fetch", "fido2"}},
      {Command::kDevices, {"devices"}},
      {Command::kWindow, {}}};
  // For each long option, parse a command line without it and then with it, and require the two
  // results to differ in more than the record of what was typed.
  for (const OptionRow& row : OptionTable()) {
    if (row.shortName != 0) continue;  // -h and -V answer instead of running
    const std::string name = DashedName(row);
    SCOPED_TRACE(name);
    std::vector<std::string> words;
    // Takes the first command in the list that allows the option; the window comes last with no
    // words, and words stays empty if none matches.
    for (const auto& [command, typed] : kCommands) {
      if (!Contains(row.allowed, command)) continue;
      words = typed;
      break;
    }
    // An option refused without its companion gets that companion in both parses, so only the
    // option itself differs.
    if (kNeeds.count(name) != 0) words.push_back(kNeeds.at(name));
    std::string error;
    const auto without = Parse(words, &error);
    ASSERT_TRUE(without) << error;
    words.push_back(name);
    if (row.metavar != nullptr) {
      // The value is picked by the metavar so it passes validation, for example a valid date for
      // DATE; other metavars take "x".
      words.push_back(kValues.count(row.metavar) != 0 ? kValues.at(row.metavar) : "x");
    }
    auto with = Parse(words, &error);
    ASSERT_TRUE(with) << error;
    // given records the options in the order typed, so the one just added must be last.
    ASSERT_FALSE(with->given.empty());
    EXPECT_EQ(with->given.back(), name);
    // given is made equal before comparing, so the two Options differ only if the option set some
    // other field.
    with->given = without->given;
    EXPECT_FALSE(*with == *without) << "nothing kept";
  }
}

TEST(CommandLineTest, PortsAreDecimalFromOneTo65535) {
  struct Case {
    std::string text;
    int port;  // 0: a usage error
  };
  // port 0 marks a text that must be refused. 4294967297 is 2^32 + 1, which a 32-bit wraparound
  // would turn into port 1, and signs, spaces, hex and letters are all refused.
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
    for (const std::string option : {"--udp", "--udp-listen"}) {
      SCOPED_TRACE("as " + option + "=" + c.text);
      std::string error;
      // The = form is checked only for acceptance; the separate-word form below also checks the
      // value.
      auto options = Parse({option + "=" + c.text, "devices"}, &error);
      EXPECT_EQ(options.has_value(), c.port != 0) << error;
      options = Parse({option, c.text, "devices"}, &error);
      if (c.port == 0) {
        EXPECT_FALSE(options) << option << " '" << c.text << "'";
        EXPECT_NE(error.find("1 to 65535"), std::string::npos) << error;
        continue;
      }
      ASSERT_TRUE(options) << option << " '" << c.text << "': " << error;
      // Reads the field that belongs to the option under test.
      const int parsed = std::string(option) == "--udp" ? options->udpPort : options->udpListenPort;
      EXPECT_EQ(parsed, c.port) << option << " '" << c.text << "'";
    }
  }
  std::string error;
  // A bracketed IPv6 host with a leading-zero port gives host ::1 and port 10.
  const auto options = Parse({"--udp", "[::1]:010", "devices"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(*options->udpHost, "::1");
  EXPECT_EQ(options->udpPort, 10);
}

TEST(ReportOutputTest, JsonStringEscapesQuotesBackslashesAndControls) {
  EXPECT_EQ(JsonString("a\"b\\c\nd\x01"), "\"a\\\"b\\\\c\\nd\\u0001\"");
  // Valid multi-byte UTF-8, here a right single quote, passes through unescaped.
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
      // What would reorder the line it is shown in travels as an escape too; the rest of the
      // multi-byte text, four-byte sequences included, passes unchanged.
      {"bidi and invisible format characters",
       "\xE2\x80\xAE"
       "cer.exe\xE2\x81\xA6\xEF\xBB\xBF\xE2\x80\x8D\xF0\x9F\x94\x91",
       "\"\\u202e"
       "cer.exe\\u2066\\ufeff\xE2\x80\x8D\xF0\x9F\x94\x91\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JsonString(c.text), c.json);
  }
}

TEST(ReportOutputTest, ListsJsonCarriesFilePathsAsValidUtf8) {
  test_support::FakePorts ports;
  model::WindowState state(ports.prompts, ports.shell, ports.clock);
  // FF and FE are each invalid UTF-8, so the path must come out with two U+FFFD characters in
  // their place.
  const std::vector<std::string> files = {"/tmp/\xFF\xFE/tolvane-1.der"};
  const std::string json = FormatListsJson(state, {}, &files);
  EXPECT_NE(json.find("\"files\": [\"/tmp/\xEF\xBF\xBD\xEF\xBF\xBD/tolvane-1.der\"]"),
            std::string::npos)
      << json;
  // SanitizeUtf8 leaving the whole document unchanged shows it is valid UTF-8 from end to end.
  EXPECT_EQ(base::SanitizeUtf8(json), json);
}

}  // namespace
}  // namespace tolvane::app
