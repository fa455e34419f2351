#include "option_warnings.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace tolvane::app {

namespace {

// "with devices", "with fetch u2f", "with the window".
std::string CommandWords(Command command) {
  switch (command) {
    case Command::kWindow: return "with the window";
    case Command::kReport: return "with report";
    case Command::kDevices: return "with devices";
    case Command::kFetchFido2: return "with fetch fido2";
    case Command::kFetchU2f: return "with fetch u2f";
    case Command::kDiagnose: return "with diagnose";
    case Command::kMdsUpdate: return "with mds update";
    case Command::kMdsInfo: return "with mds info";
    case Command::kMdsImport: return "with mds import";
    case Command::kHelp:
    case Command::kVersion: break;
  }
  return {};
}

// The options that do nothing in `command` whatever else is given. Options that are refused
// outright in a command (--all outside devices, --pem outside fetch, ...) are usage errors and
// never reach this.
bool IdleIn(const Options& options, std::string_view name) {
  const Command command = options.command;
  const bool fetch = command == Command::kFetchFido2 || command == Command::kFetchU2f;
  const bool mds = command == Command::kMdsUpdate || command == Command::kMdsInfo ||
                   command == Command::kMdsImport;
  // Only a fetch asks the question and, for FIDO2, the PIN; U2F has no PIN.
  if (name == "--yes") return !fetch;
  if (name == "--pin-stdin") return command != Command::kFetchFido2;
  // The window shows its lists, and diagnose writes its JSON files whatever is asked.
  if (name == "--json") return command == Command::kWindow || command == Command::kDiagnose;
  // diagnose takes every maker's key already.
  if (name == "--any-vendor") return command == Command::kDiagnose || mds;
  // The metadata commands talk to no key; mds info takes --demo with --mds-demo only.
  if (name == "--demo") {
    return command == Command::kMdsUpdate || command == Command::kMdsImport ||
           (command == Command::kMdsInfo && !options.mdsDemo);
  }
  if (name == "--udp" || name == "--udp-listen" || name == "--replay" || name == "--record" ||
      name == "--vendor-ids") {
    return mds;
  }
  // devices and diagnose show no metadata rows.
  if (name == "--mds" || name == "--mds-root" || name == "--mds-demo" || name == "--mds-at" ||
      name == "--mds-crl") {
    return command == Command::kDevices || command == Command::kDiagnose;
  }
  if (name == "--mds-url") return command != Command::kMdsUpdate;
  // Only the commands that survey one key take one; the window shows the key that arrived last.
  if (name == "--device") {
    return command == Command::kDevices || command == Command::kWindow || mds;
  }
  return false;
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
    std::string warning;
    if (IdleIn(options, name)) {
      warning = name + " has no effect " + CommandWords(command);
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
