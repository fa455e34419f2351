#include "option_warnings.h"

#include <algorithm>
#include <cstdio>

#include "option_table.h"

namespace tolvane::app {

namespace {

// "with devices", "with fetch u2f", "with the window".
std::string CommandText(Command command) {
  if (command == Command::kWindow) return "with the window";
  return std::string("with ") + CommandWords(command);
}

// Whether the option does nothing in the command whatever else is given. Options that are refused
// outright in a command (--all outside devices, --pem outside fetch, ...) are usage errors and
// never reach this.
bool IdleIn(const Options& options, const OptionRow& row) {
  // The metadata commands talk to no key; mds info takes --demo with --mds-demo only.
  if (row.id == OptionId::kDemo && options.command == Command::kMdsInfo) return !options.mdsDemo;
  return !Contains(row.effect, options.command);
}

}  // namespace

std::vector<std::string> IneffectiveOptionWarnings(const Options& options) {
  std::vector<std::string> warnings;
  const Command command = options.command;
  if (command == Command::kHelp || command == Command::kVersion) return warnings;
  const bool fetch = command == Command::kFetchFido2 || command == Command::kFetchU2f;
  const auto& given = options.given;
  for (auto at = given.begin(); at != given.end(); ++at) {
    const std::string& name = *at;
    // An option typed twice is warned about once.
    if (std::find(given.begin(), at, name) != at) continue;
    const OptionRow* row = FindOption(name);
    std::string warning;
    if (row != nullptr && IdleIn(options, *row)) {
      warning = name + " has no effect " + CommandText(command);
    } else if (fetch && (name == "--pem" || name == "--force") && options.outDir.empty()) {
      warning = name + " has no effect without --out";
    } else if (name == "--udp-listen" && !options.udpHost) {
      warning = "--udp-listen has no effect without --udp";
    } else if (name == "--udp-listen" &&
               options.udpListenPorts.size() > options.udpEndpoints.size()) {
      warning = "--udp-listen is given more often than --udp; the extra ports have no effect";
    } else if (name == "--device" && options.eachKey) {
      warning = "--device has no effect with --each-key";
    }
    if (!warning.empty()) warnings.push_back(warning);
  }
  return warnings;
}

void PrintOptionWarnings(const Options& options) {
  for (const std::string& warning : IneffectiveOptionWarnings(options)) {
    std::fprintf(stderr, "tolvane: warning: %s\n", warning.c_str());
  }
}

}  // namespace tolvane::app
