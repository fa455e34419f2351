/*
 * Checks IneffectiveOptionWarnings on real parsed command lines. Each case gives the words typed
 * after the program name and the exact warnings expected, in order. An empty list means every
 * option typed does work in its command.
 */
#include "option_warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::app {
namespace {

// words excludes the program name; warnings is compared as a whole, so both order and count
// matter.
struct WarningCase {
  std::vector<std::string> words;
  std::vector<std::string> warnings;
};

TEST(OptionWarningsTest, EachOptionThatDoesNothingInItsCommandIsNamed) {
  // Going by these cases, an option with no command counts as being for the window. --udp-listen
  // is counted against the number of --udp options given. An option typed twice is warned about
  // once.
  const std::vector<WarningCase> cases = {
      // Options that do their work: no warning.
      {{"fetch", "fido2", "--demo", "--yes", "--pin-stdin", "--out", "d", "--pem", "--force"}, {}},
      {{"report", "--udp", "9000", "--udp-listen", "9001", "--json", "--any-vendor"}, {}},
      {{"mds", "info", "--demo", "--mds-demo"}, {}},
      {{"mds", "update", "--mds-url", "https://example.invalid/"}, {}},
      {{"--demo"}, {}},
      {{"--help", "--yes"}, {}},
      // --pem and --force write nothing without --out.
      {{"fetch", "u2f", "--pem"}, {"--pem has no effect without --out"}},
      {{"fetch", "fido2", "--force", "--pem"},
       {"--force has no effect without --out", "--pem has no effect without --out"}},
      // Only a fetch asks the question; only a FIDO2 fetch asks for a PIN.
      {{"devices", "--yes"}, {"--yes has no effect with devices"}},
      {{"report", "--pin-stdin", "--yes"},
       {"--pin-stdin has no effect with report", "--yes has no effect with report"}},
      {{"fetch", "u2f", "--pin-stdin"}, {"--pin-stdin has no effect with fetch u2f"}},
      {{"--yes"}, {"--yes has no effect with the window"}},
      {{"--json"}, {"--json has no effect with the window"}},
      // diagnose writes JSON and takes every maker's key anyway, and shows no metadata.
      {{"diagnose", "--json", "--any-vendor", "--mds-root", "r.pem"},
       {"--json has no effect with diagnose", "--any-vendor has no effect with diagnose",
        "--mds-root has no effect with diagnose"}},
      {{"devices", "--demo", "--mds-demo"}, {"--mds-demo has no effect with devices"}},
      // The metadata commands talk to no key.
      {{"mds", "update", "--demo", "--udp", "9000", "--record", "r.jsonl"},
       {"--demo has no effect with mds update", "--udp has no effect with mds update",
        "--record has no effect with mds update"}},
      {{"mds", "info", "--demo"}, {"--demo has no effect with mds info"}},
      {{"report", "--mds-url", "https://example.invalid/"},
       {"--mds-url has no effect with report"}},
      {{"report", "--udp-listen", "9001"}, {"--udp-listen has no effect without --udp"}},
      {{"report", "--udp", "9000", "--udp-listen", "9001", "--udp-listen", "9002"},
       {"--udp-listen is given more often than --udp; the extra ports have no effect"}},
      {{"report", "--udp", "9000", "--udp", "9001", "--device", "2"}, {}},
      {{"devices", "--device", "2"}, {"--device has no effect with devices"}},
      {{"report", "--each-key", "--device", "2"}, {"--device has no effect with --each-key"}},
      // Typed twice, said once.
      {{"devices", "--yes", "--yes"}, {"--yes has no effect with devices"}},
  };
  for (const WarningCase& c : cases) {
    // Copied because ParseCommandLine takes char*, and a const string gives no writable pointer.
    std::vector<std::string> words = c.words;
    // argv[0] is the program name, as a real main would pass it.
    std::vector<char*> argv = {const_cast<char*>("tolvane")};
    for (std::string& word : words) argv.push_back(word.data());
    std::string error;
    const auto options = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &error);
    // Every case must parse, since a warning is not a parse error and must not be one.
    ASSERT_TRUE(options) << c.words[0] << ": " << error;
    EXPECT_EQ(IneffectiveOptionWarnings(*options), c.warnings) << ::testing::PrintToString(c.words);
  }
}

}  // namespace
}  // namespace tolvane::app
