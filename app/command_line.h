#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::app {

enum class Command {
  kWindow,
  kReport,
  kDevices,
  kFetchFido2,
  kFetchU2f,
  kDiagnose,
  kMdsUpdate,
  kMdsInfo,
  kMdsImport,
  kHelp,
  kVersion
};

struct Options {
  Command command = Command::kWindow;
  // With kHelp: the command whose usage was asked for ("tolvane fetch --help" gives
  // kFetchFido2, which stands for both fetches); kWindow asks for the whole usage.
  Command helpTopic = Command::kWindow;
  bool demo = false;
  bool json = false;
  bool yes = false;
  bool pinFromStdin = false;
  bool anyVendor = false;              // --any-vendor: FIDO interfaces of every vendor are accepted
  bool all = false;                    // devices: --all
  std::optional<std::string> udpHost;  // set with --udp: its first HOST
  uint16_t udpPort = 8111;             // the first --udp's PORT
  uint16_t udpListenPort = 7112;       // the first --udp-listen
  // Every --udp in the order given (one key each), and every --udp-listen: the i-th answers of
  // the i-th endpoint, 7112 + i when not given.
  std::vector<std::pair<std::string, uint16_t>> udpEndpoints;
  std::vector<uint16_t> udpListenPorts;
  // --device PATH|N|VID:PID|SERIAL (else the environment's TOLVANE_DEVICE): the key to take.
  std::string device;
  bool eachKey = false;    // report: --each-key
  bool jsonLines = false;  // report --each-key: --json-lines
  std::optional<std::pair<uint32_t, uint32_t>> vendorIds;
  std::string screenshotDir;  // window only: save one picture per tab and quit
  std::string outDir;         // fetch and diagnose: --out DIR
  std::string recordFile;     // --record FILE
  std::string replayFile;     // --replay FILE
  bool pem = false;           // fetch: --pem
  bool force = false;         // fetch: --force
  // FIDO metadata: --mds FILE, --mds-root FILE, --mds-url URL, --mds-demo, --mds-at DATE (ISO
  // 8601, checked); the FILE of "mds info FILE" and "mds import FILE".
  std::string mdsFile;
  std::string mdsRoot;
  std::string mdsUrl;
  bool mdsDemo = false;
  std::string mdsAt;
  // --mds-crl FILE, repeatable: CRLs (DER or PEM) the BLOB's signing chain is judged against.
  std::vector<std::string> mdsCrls;
  std::string mdsInfoFile;
  // Every long option given, as "--name", in the order given: which ones have no effect in the
  // command depends on what was typed, not on the values (a default may be typed too).
  std::vector<std::string> given;

  bool operator==(const Options&) const = default;
};

// Parses argv in the GNU manner: options anywhere, --opt=value or --opt value, unique
// abbreviations of long options, -h and -V, and "--" ending the options. argv itself is left
// as it was. On a usage error returns nullopt and puts a one-line reason into `error`.
std::optional<Options> ParseCommandLine(int argc, char** argv, std::string* error);

// What to print on standard error for a usage error: the reason, then where to look.
std::string UsageErrorText(const std::string& error);

// The usage of one command (both fetches share theirs, and the mds commands theirs); the whole
// usage for kWindow, kHelp and kVersion.
std::string UsageOf(Command command);

}  // namespace tolvane::app
