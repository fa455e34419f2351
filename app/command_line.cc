#include "command_line.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "metadata/blob_verify.h"

namespace tolvane::app {

// The option lines every command shares, so that the whole usage and each command's own say the
// same thing.
#define TOLVANE_KEY_OPTIONS                                                                 \
  "  --demo                      use the built-in simulated key\n"                          \
  "  --udp [HOST:]PORT           use a software authenticator speaking CTAPHID over UDP\n"  \
  "                              (loopback only; default 127.0.0.1:8111); given again,\n"   \
  "                              one key per endpoint\n"                                    \
  "  --udp-listen PORT           local UDP port for its answers (default 7112); given\n"    \
  "                              again, for the --udp of the same place (7113, ...)\n"      \
  "  --vendor-ids 0xAAAA,0xBBBB  the two accepted USB vendor ids\n"                         \
  "  --any-vendor                also accept other makers' keys (their FIDO interfaces;\n"  \
  "                              the maker's own queries are not sent to them)\n"           \
  "  --replay FILE               play a recorded session back as the key\n"                 \
  "  --record FILE               record the session's HID reports into FILE (a new file;\n" \
  "                              PIN material and tokens are left out)\n"
#define TOLVANE_DEVICE_OPTION                                                             \
  "  --device PATH|N|VID:PID|SERIAL\n"                                                    \
  "                              the key to take when there are several: its path, its\n" \
  "                              number in 'tolvane devices', its ids or its serial\n"    \
  "                              (default: $TOLVANE_DEVICE, else the first key)\n"
#define TOLVANE_FETCH_OPTIONS                                                               \
  "  --yes                       answer the confirmation question with OK\n"                \
  "  --pin-stdin                 read the PIN as one line of standard input (a pipe or a\n" \
  "                              file; at most 63 bytes)\n"                                 \
  "  --out DIR                   keep the certificates in DIR as fido2-1.cer, u2f-1.cer,\n" \
  "                              ... (without it the files are deleted at exit)\n"          \
  "  --pem                       write the kept certificates as PEM instead of DER\n"       \
  "  --force                     replace certificate files already in DIR\n"
#define TOLVANE_MDS_OPTIONS                                                                 \
  "  --mds FILE                  use the FIDO metadata BLOB in FILE for this run only;\n"   \
  "                              without it the one kept by 'mds import' or 'mds update'\n" \
  "  --mds-root FILE             the root its signing chain must reach (PEM or DER;\n"      \
  "                              default: GlobalSign Root CA - R3 of ca-certificates)\n"    \
  "  --mds-at DATE               judge the metadata as of DATE (YYYY-MM-DD or\n"            \
  "                              YYYY-MM-DDThh:mm:ssZ) instead of now\n"                    \
  "  --mds-crl FILE              a CRL (PEM or DER) of the metadata's signing chain;\n"     \
  "                              repeatable\n"                                              \
  "  --mds-demo                  with --demo: metadata made at run time for the demo key\n"
#define TOLVANE_JSON_OPTION "  --json                      print JSON instead of text\n"
#define TOLVANE_EXIT_STATUS                                                                 \
  "Exit status:\n"                                                                          \
  "  0  done\n"                                                                             \
  "  1  no key found\n"                                                                     \
  "  2  usage error\n"                                                                      \
  "  3  the key did not answer, or the fetch failed\n"                                      \
  "  4  the PIN was needed, wrong or blocked\n"                                             \
  "  5  cancelled\n"                                                                        \
  "  6  the output could not be written, or the folder for certificates cannot take them\n" \
  "  7  the metadata is missing, unreadable or refused\n"

const char kUsage[] =
    "Usage: tolvane [OPTIONS] [COMMAND]\n"
    "\n"
    "Inspects an attached USB FIDO security key.\n"
    "\n"
    "Commands:\n"
    "  (none)                      open the window\n"
    "  report [--json]             survey the key and print the four report lists\n"
    "  report --each-key [--json|--json-lines]\n"
    "                              survey every key at once, one report per key\n"
    "  fetch fido2|u2f [--json] [--yes] [--pin-stdin] [--out DIR [--pem] [--force]]\n"
    "                              survey, then make the test registration and show the\n"
    "                              attestation certificates\n"
    "  devices [--all] [--json]    list the accepted HID interfaces; with --all every FIDO\n"
    "                              interface, and why one was not taken\n"
    "  diagnose [--out DIR]        write a bundle to send with a problem report\n"
    "  mds update [--mds-url URL]  download the FIDO metadata BLOB, verify it and keep it\n"
    "  mds info [FILE] [--json]    the kept (or FILE's) metadata BLOB: what it claims, its\n"
    "                              signer and chain, and every reason it is refused\n"
    "  mds import FILE             verify a metadata BLOB and keep it as the default\n"
    "'tolvane COMMAND --help' tells more about one command.\n"
    "\n"
    "Options (in any order, also as --option=VALUE; '--' ends them):\n" TOLVANE_KEY_OPTIONS
        TOLVANE_DEVICE_OPTION TOLVANE_FETCH_OPTIONS TOLVANE_MDS_OPTIONS
    "  --mds-url URL               where mds update downloads from\n"
    "                              (default https://mds3.fidoalliance.org/)\n" TOLVANE_JSON_OPTION
    "  -h, --help                  print this help and exit\n"
    "  -V, --version               print the version and exit\n"
    "\n" TOLVANE_EXIT_STATUS;

namespace {

const char kReportUsage[] =
    "Usage: tolvane report [OPTIONS]\n"
    "\n"
    "Surveys the key and prints the four report lists: Hardware info, FIDO2 Certification,\n"
    "U2F Certification and Security Key info. With --each-key, every key at once: one report\n"
    "per key, in the order of 'tolvane devices'; the exit status is the highest of theirs.\n"
    "\n"
    "Options:\n" TOLVANE_JSON_OPTION
    "  --each-key                  survey every accepted key concurrently\n"
    "  --json-lines                with --each-key: one JSON report per line\n" TOLVANE_KEY_OPTIONS
        TOLVANE_DEVICE_OPTION TOLVANE_MDS_OPTIONS "\n" TOLVANE_EXIT_STATUS;

const char kFetchUsage[] =
    "Usage: tolvane fetch fido2|u2f [OPTIONS]\n"
    "\n"
    "Surveys the key, then makes a throw-away test registration (FIDO2 or U2F) and prints the\n"
    "report lists with the attestation certificates the key presents. The key asks for a\n"
    "touch, and a FIDO2 key with a PIN for its PIN.\n"
    "\n"
    "Options:\n" TOLVANE_FETCH_OPTIONS TOLVANE_JSON_OPTION TOLVANE_KEY_OPTIONS TOLVANE_DEVICE_OPTION
        TOLVANE_MDS_OPTIONS "\n" TOLVANE_EXIT_STATUS;

const char kMdsUsage[] =
    "Usage: tolvane mds update [--mds-url URL] [--mds-root FILE]\n"
    "       tolvane mds info [FILE] [--json] [--mds-root FILE] [--mds-at DATE] [--mds-crl FILE]\n"
    "       tolvane mds import FILE [--mds-root FILE] [--mds-at DATE] [--mds-crl FILE]\n"
    "\n"
    "FIDO metadata (MDS3). 'update' downloads the current BLOB over HTTPS, verifies its\n"
    "signature and certificate chain, and keeps it as the default for the other commands.\n"
    "'import' does the same with a BLOB in FILE. 'info' shows what FILE, or the kept BLOB,\n"
    "claims (serial number, next update, entries), its signer and chain, and every reason it\n"
    "is refused, each on its own line; it exits 0 only for a BLOB that can be trusted.\n"
    "\n"
    "Options:\n"
    "  --mds-url URL               where to download from (default\n"
    "                              https://mds3.fidoalliance.org/)\n"
    "  --mds-root FILE             the root the signing chain must reach (PEM or DER)\n"
    "  --mds-at DATE               judge as of DATE (YYYY-MM-DD or YYYY-MM-DDThh:mm:ssZ),\n"
    "                              for an archived BLOB; the default is now\n"
    "  --mds-crl FILE              a CRL (PEM or DER) to judge the signing chain against:\n"
    "                              a certificate that names a CRL distribution point and is\n"
    "                              listed in its issuer's CRL is refused; "
    "repeatable\n" TOLVANE_JSON_OPTION
    "  --demo --mds-demo           'info' on the demo's metadata\n"
    "\n" TOLVANE_EXIT_STATUS;

const char kDevicesUsage[] =
    "Usage: tolvane devices [OPTIONS]\n"
    "\n"
    "Lists the accepted FIDO HID interfaces, numbered from 1 for --device.\n"
    "\n"
    "Options:\n"
    "  --all                       every FIDO interface, whatever its maker, with its state\n"
    "                              (accepted, other maker, permission denied, busy, gone)\n"
    "                              and the system's reason\n" TOLVANE_JSON_OPTION
        TOLVANE_KEY_OPTIONS "\n" TOLVANE_EXIT_STATUS;

const char kDiagnoseUsage[] =
    "Usage: tolvane diagnose [OPTIONS]\n"
    "\n"
    "Surveys the key (of any maker) and writes what a problem report needs into a new\n"
    "directory: report.json (as 'report --any-vendor --json' prints it), devices.json\n"
    "(as 'devices --all --json'), recording.jsonl (the survey's HID reports) and\n"
    "environment.txt (versions, kernel, distribution, udev rules for hidraw and FIDO,\n"
    "your groups). No PIN and no token is written, and nothing from your home directory.\n"
    "\n"
    "Options:\n"
    "  --out DIR                   write into DIR (created if missing) instead of a new\n"
    "                              tolvane-diagnostics-YYYYMMDD-HHMMSS in this "
    "directory\n" TOLVANE_KEY_OPTIONS TOLVANE_DEVICE_OPTION "\n" TOLVANE_EXIT_STATUS;

#undef TOLVANE_KEY_OPTIONS
#undef TOLVANE_DEVICE_OPTION
#undef TOLVANE_FETCH_OPTIONS
#undef TOLVANE_MDS_OPTIONS
#undef TOLVANE_JSON_OPTION
#undef TOLVANE_EXIT_STATUS

// getopt_long's codes for the options without a short form.
enum OptionCode : int {
  kOptDemo = 256,
  kOptJson,
  kOptYes,
  kOptPinStdin,
  kOptUdp,
  kOptUdpListen,
  kOptVendorIds,
  kOptScreenshots,
  kOptOut,
  kOptPem,
  kOptForce,
  kOptRecord,
  kOptReplay,
  kOptMds,
  kOptMdsRoot,
  kOptMdsUrl,
  kOptMdsDemo,
  kOptMdsAt,
  kOptMdsCrl,
  kOptAnyVendor,
  kOptAll,
  kOptDevice,
  kOptEachKey,
  kOptJsonLines,
};

const option kLongOptions[] = {
    {"demo", no_argument, nullptr, kOptDemo},
    {"json", no_argument, nullptr, kOptJson},
    {"yes", no_argument, nullptr, kOptYes},
    {"pin-stdin", no_argument, nullptr, kOptPinStdin},
    {"udp", required_argument, nullptr, kOptUdp},
    {"udp-listen", required_argument, nullptr, kOptUdpListen},
    {"vendor-ids", required_argument, nullptr, kOptVendorIds},
    {"screenshots", required_argument, nullptr, kOptScreenshots},
    {"out", required_argument, nullptr, kOptOut},
    {"pem", no_argument, nullptr, kOptPem},
    {"force", no_argument, nullptr, kOptForce},
    {"record", required_argument, nullptr, kOptRecord},
    {"replay", required_argument, nullptr, kOptReplay},
    {"mds", required_argument, nullptr, kOptMds},
    {"mds-root", required_argument, nullptr, kOptMdsRoot},
    {"mds-url", required_argument, nullptr, kOptMdsUrl},
    {"mds-demo", no_argument, nullptr, kOptMdsDemo},
    {"mds-at", required_argument, nullptr, kOptMdsAt},
    {"mds-crl", required_argument, nullptr, kOptMdsCrl},
    {"any-vendor", no_argument, nullptr, kOptAnyVendor},
    {"all", no_argument, nullptr, kOptAll},
    {"device", required_argument, nullptr, kOptDevice},
    {"each-key", no_argument, nullptr, kOptEachKey},
    {"json-lines", no_argument, nullptr, kOptJsonLines},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// '-': words that are no options come back in their place as code 1, so the order is free even
// under POSIXLY_CORRECT; ':': a missing value comes back as ':', not '?'.
const char kShortOptions[] = "-:hV";

std::string OptionName(int code) {
  for (const option& entry : kLongOptions) {
    if (entry.name != nullptr && entry.val == code) return std::string("--") + entry.name;
  }
  return std::string("-") + static_cast<char>(code);
}

// True for a long option that takes no value.
bool TakesNoValue(int code) {
  for (const option& entry : kLongOptions) {
    if (entry.name != nullptr && entry.val == code) return entry.has_arg == no_argument;
  }
  return false;
}

// Optimal string alignment distance: edits, with a swap of two neighbours counting as one, the
// commonest typing slip.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// The candidate `word` was most likely meant to be, or empty when none is near: one slip in a
// short word, two in a longer one, or the start of a word of at least three letters.
std::string NearMiss(std::string_view word, const std::vector<std::string_view>& candidates) {
  std::string best;
  size_t bestDistance = 0;
  for (const std::string_view candidate : candidates) {
    size_t distance = EditDistance(word, candidate);
    if (word.size() >= 3 && candidate.substr(0, word.size()) == word) distance = 1;
    const size_t allowed = candidate.size() <= 4 ? 1 : 2;
    if (distance <= allowed && (best.empty() || distance < bestDistance)) {
      best = std::string(candidate);
      bestDistance = distance;
    }
  }
  return best;
}

// A word of the command line as a message repeats it: quoted, and escaped as text from a key
// is, so that a file name from a glob cannot drive the terminal that shows the message.
std::string Quoted(std::string_view word) {
  return "'" + base::SanitizeUntrustedText(word) + "'";
}

std::string WithSuggestion(std::string message, const std::string& suggestion) {
  if (!suggestion.empty()) message += "; did you mean '" + suggestion + "'?";
  return message;
}

std::string UnknownLongOption(std::string_view arg) {
  const std::string_view name = arg.substr(
      2, arg.find('=') == std::string_view::npos ? std::string_view::npos : arg.find('=') - 2);
  std::vector<std::string_view> names;
  std::vector<std::string_view> prefixed;
  for (const option& entry : kLongOptions) {
    if (entry.name == nullptr) continue;
    names.emplace_back(entry.name);
    if (names.back().substr(0, name.size()) == name) prefixed.push_back(names.back());
  }
  if (prefixed.size() > 1 && !name.empty()) {
    std::string message = "option " + Quoted("--" + std::string(name)) + " is ambiguous:";
    for (const std::string_view candidate : prefixed) message += " --" + std::string(candidate);
    return message;
  }
  std::string suggestion = NearMiss(name, names);
  if (!suggestion.empty()) suggestion = "--" + suggestion;
  return WithSuggestion("unknown option " + Quoted("--" + std::string(name)), suggestion);
}

// Digits only, in the given base: no sign, no spaces, nothing after.
bool ParseDigits(std::string_view text, int base, uint32_t max, uint32_t* value) {
  uint64_t parsed = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, parsed, base);
  if (text.empty() || error != std::errc() || stop != end || parsed > max) return false;
  *value = static_cast<uint32_t>(parsed);
  return true;
}

// A vendor id is hexadecimal with 0x, else decimal; a leading zero never makes it octal.
bool ParseId(std::string_view text, uint32_t* value) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return ParseDigits(text.substr(2), 16, 0xFFFF, value);
  }
  return ParseDigits(text, 10, 0xFFFF, value);
}

// A port is decimal, 1 to 65535, digits only: no sign, no spaces, no 0x, and a leading zero does
// not make it octal ("010" is port 10).
bool ParsePort(std::string_view text, uint16_t* port) {
  uint32_t value = 0;
  if (!ParseDigits(text, 10, 65535, &value) || value == 0) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

bool ParseUdpAddress(std::string_view text, Options* options) {
  std::string host = "127.0.0.1";
  std::string_view port = text;
  const size_t colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    host = std::string(text.substr(0, colon));
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    }
  }
  uint16_t value = 0;
  if (host.empty() || !ParsePort(port, &value)) return false;
  if (!options->udpHost) {
    options->udpHost = host;
    options->udpPort = value;
  }
  options->udpEndpoints.emplace_back(host, value);
  return true;
}

bool ParseVendorIds(std::string_view text, Options* options) {
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  uint32_t first = 0;
  uint32_t second = 0;
  if (!ParseId(text.substr(0, comma), &first) || !ParseId(text.substr(comma + 1), &second)) {
    return false;
  }
  options->vendorIds = std::make_pair(first, second);
  return true;
}

// Takes one option's value into `options`; false with the reason in `error`.
bool ApplyValue(int code, std::string_view value, Options* options, std::string* error) {
  switch (code) {
    case kOptUdp:
      if (ParseUdpAddress(value, options)) return true;
      *error = "--udp wants [HOST:]PORT, a port from 1 to 65535";
      return false;
    case kOptUdpListen: {
      uint16_t port = 0;
      if (ParsePort(value, &port)) {
        if (options->udpListenPorts.empty()) options->udpListenPort = port;
        options->udpListenPorts.push_back(port);
        return true;
      }
      *error = "--udp-listen wants a port number from 1 to 65535";
      return false;
    }
    case kOptDevice:
      if (value.empty()) {
        *error = "--device wants a key: PATH, N, VID:PID or SERIAL";
        return false;
      }
      options->device = std::string(value);
      return true;
    case kOptVendorIds:
      if (ParseVendorIds(value, options)) return true;
      *error = "--vendor-ids wants two ids, for example 0x1209,0xF1D0";
      return false;
    case kOptScreenshots:
    case kOptOut:
      if (value.empty()) {
        *error = OptionName(code) + " wants a directory";
        return false;
      }
      (code == kOptOut ? options->outDir : options->screenshotDir) = std::string(value);
      return true;
    case kOptRecord:
    case kOptReplay:
      if (value.empty()) {
        *error = OptionName(code) + " wants a file";
        return false;
      }
      (code == kOptRecord ? options->recordFile : options->replayFile) = std::string(value);
      return true;
    case kOptMdsAt:
      if (metadata::ParseIsoTime(value)) {
        options->mdsAt = std::string(value);
        return true;
      }
      *error = "--mds-at wants a date, YYYY-MM-DD or YYYY-MM-DDThh:mm:ssZ";
      return false;
    case kOptMdsCrl:
      if (value.empty()) {
        *error = "--mds-crl wants a file";
        return false;
      }
      options->mdsCrls.emplace_back(value);
      return true;
    case kOptMds:
    case kOptMdsRoot:
    case kOptMdsUrl:
      if (value.empty()) {
        *error = OptionName(code) + (code == kOptMdsUrl ? " wants an address" : " wants a file");
        return false;
      }
      (code == kOptMds       ? options->mdsFile
       : code == kOptMdsRoot ? options->mdsRoot
                             : options->mdsUrl) = std::string(value);
      return true;
    default: return true;
  }
}

const std::vector<std::string_view> kCommands = {"report", "fetch", "devices", "diagnose", "mds"};
const std::vector<std::string_view> kKinds = {"fido2", "u2f"};
const std::vector<std::string_view> kMdsActions = {"update", "info", "import"};

// The command the words name, or nullopt with the reason in `error`.
std::optional<Command> CommandOf(const std::vector<std::string>& words, std::string* error) {
  if (words.empty()) return Command::kWindow;
  const std::string& name = words[0];
  size_t wanted = 1;
  Command command = Command::kWindow;
  if (name == "report") {
    command = Command::kReport;
  } else if (name == "devices") {
    command = Command::kDevices;
  } else if (name == "diagnose") {
    command = Command::kDiagnose;
  } else if (name == "fetch") {
    wanted = 2;
    if (words.size() < 2) {
      *error = "fetch wants fido2 or u2f";
      return std::nullopt;
    }
    if (words[1] != "fido2" && words[1] != "u2f") {
      *error = WithSuggestion("fetch wants fido2 or u2f, not " + Quoted(words[1]),
                              NearMiss(words[1], kKinds));
      return std::nullopt;
    }
    command = words[1] == "fido2" ? Command::kFetchFido2 : Command::kFetchU2f;
  } else if (name == "mds") {
    wanted = 2;
    if (words.size() < 2 ||
        std::find(kMdsActions.begin(), kMdsActions.end(), words[1]) == kMdsActions.end()) {
      *error = words.size() < 2
                   ? "mds wants update, info or import"
                   : WithSuggestion("mds wants update, info or import, not " + Quoted(words[1]),
                                    NearMiss(words[1], kMdsActions));
      return std::nullopt;
    }
    command = words[1] == "update" ? Command::kMdsUpdate
              : words[1] == "info" ? Command::kMdsInfo
                                   : Command::kMdsImport;
    if (command == Command::kMdsImport && words.size() < 3) {
      *error = "mds import wants the FILE of a metadata BLOB";
      return std::nullopt;
    }
    if (command != Command::kMdsUpdate) wanted = 3;  // info's optional FILE, import's FILE
  } else {
    *error = WithSuggestion("unknown command " + Quoted(name), NearMiss(name, kCommands));
    return std::nullopt;
  }
  if (words.size() > wanted) {
    *error = "unexpected argument " + Quoted(words[wanted]) + " after " + name;
    return std::nullopt;
  }
  return command;
}

// The command a help request is about, read leniently: "fetch --help" needs no kind.
Command HelpTopicOf(const std::vector<std::string>& words) {
  if (words.empty()) return Command::kWindow;
  if (words[0] == "report") return Command::kReport;
  if (words[0] == "devices") return Command::kDevices;
  if (words[0] == "diagnose") return Command::kDiagnose;
  if (words[0] == "mds") return Command::kMdsInfo;
  if (words[0] == "fetch") {
    return words.size() > 1 && words[1] == "u2f" ? Command::kFetchU2f : Command::kFetchFido2;
  }
  return Command::kWindow;
}

// The key comes from one place only.
std::string PortConflict(const Options& options) {
  std::vector<std::string> chosen;
  if (options.demo) chosen.emplace_back("--demo");
  if (options.udpHost) chosen.emplace_back("--udp");
  if (!options.replayFile.empty()) chosen.emplace_back("--replay");
  if (chosen.size() < 2 || options.replayFile.empty()) return {};
  return chosen[0] + " and " + chosen[1] + " cannot be used together";
}

}  // namespace

std::optional<Options> ParseCommandLine(int argc, char** argv, std::string* error) {
  Options options;
  // getopt_long may reorder what it is given; the caller's argv goes on to the window untouched.
  std::vector<char*> args(argv, argv + argc);
  args.push_back(nullptr);
  std::vector<std::string> words;
  std::string firstError;
  std::optional<Command> asked;  // --help or --version, whichever came first
  std::string fetchOnly;         // the first option that goes with fetch only

  opterr = 0;  // the messages are ours
  optind = 0;  // 0, not 1: glibc starts afresh, forgetting any earlier parse
  int code = 0;
  while ((code = getopt_long(argc, args.data(), kShortOptions, kLongOptions, nullptr)) != -1) {
    std::string problem;
    switch (code) {
      case 1: words.emplace_back(optarg); break;
      case 'h':
        if (!asked) asked = Command::kHelp;
        break;
      case 'V':
        if (!asked) asked = Command::kVersion;
        break;
      case kOptDemo: options.demo = true; break;
      case kOptJson: options.json = true; break;
      case kOptYes: options.yes = true; break;
      case kOptPinStdin: options.pinFromStdin = true; break;
      case kOptMdsDemo: options.mdsDemo = true; break;
      case kOptAnyVendor: options.anyVendor = true; break;
      case kOptAll: options.all = true; break;
      case kOptEachKey: options.eachKey = true; break;
      case kOptJsonLines: options.jsonLines = true; break;
      case kOptPem:
      case kOptForce:
        (code == kOptPem ? options.pem : options.force) = true;
        if (fetchOnly.empty()) fetchOnly = OptionName(code);
        break;
      case ':':
        // mingw-w64's getopt_long reports "--json=yes" here too, where glibc's returns '?'.
        problem = TakesNoValue(optopt) ? "option '" + OptionName(optopt) + "' takes no value"
                                       : OptionName(optopt) + " needs a value";
        break;
      case '?':
        if (optopt >= kOptDemo) {
          problem = "option '" + OptionName(optopt) + "' takes no value";
        } else if (optopt != 0) {
          problem = WithSuggestion(
              "unknown option " + Quoted("-" + std::string(1, static_cast<char>(optopt))),
              optopt == 'v' ? "-V" : "");
        } else {
          problem = UnknownLongOption(args[static_cast<size_t>(optind - 1)]);
        }
        break;
      default:
        if (code == kOptOut && fetchOnly.empty()) fetchOnly = OptionName(code);
        ApplyValue(code, optarg, &options, &problem);
        break;
    }
    if (!problem.empty() && firstError.empty()) firstError = problem;
    if (problem.empty() && code >= kOptDemo) options.given.push_back(OptionName(code));
  }
  // After "--", or when getopt stopped early: the rest are words, even those with a dash.
  for (int i = optind; i < argc; ++i) words.emplace_back(args[static_cast<size_t>(i)]);

  // Help and version win over any mistake around them: the user is asking what to type.
  if (asked == Command::kHelp) {
    options.command = Command::kHelp;
    options.helpTopic = HelpTopicOf(words);
    return options;
  }
  if (asked == Command::kVersion) {
    options.command = Command::kVersion;
    return options;
  }
  if (!firstError.empty()) {
    *error = firstError;
    return std::nullopt;
  }
  const auto command = CommandOf(words, error);
  if (!command) return std::nullopt;
  const bool fetch = *command == Command::kFetchFido2 || *command == Command::kFetchU2f;
  // diagnose has an --out of its own: the bundle's directory.
  if (*command == Command::kDiagnose && (options.pem || options.force)) {
    fetchOnly = options.pem ? "--pem" : "--force";
  } else if (*command == Command::kDiagnose) {
    fetchOnly.clear();
  }
  if (!fetch && !fetchOnly.empty()) {
    *error = fetchOnly + " goes with fetch only";
    return std::nullopt;
  }
  if (*command != Command::kDevices && options.all) {
    *error = "--all goes with devices only";
    return std::nullopt;
  }
  if (*command != Command::kReport && (options.eachKey || options.jsonLines)) {
    *error =
        std::string(options.eachKey ? "--each-key" : "--json-lines") + " goes with report only";
    return std::nullopt;
  }
  if (options.jsonLines && !options.eachKey) {
    *error = "--json-lines goes with --each-key only";
    return std::nullopt;
  }
  if (options.jsonLines && options.json) {
    *error = "--json and --json-lines exclude each other";
    return std::nullopt;
  }
  if (*command != Command::kWindow && !options.screenshotDir.empty()) {
    *error = "--screenshots goes with the window only";
    return std::nullopt;
  }
  if (const std::string conflict = PortConflict(options); !conflict.empty()) {
    *error = conflict;
    return std::nullopt;
  }
  if (*command == Command::kDiagnose && !options.recordFile.empty()) {
    *error = "diagnose records into its bundle; --record is not needed";
    return std::nullopt;
  }
  if (options.mdsDemo && !options.demo) {
    *error = "--mds-demo goes with --demo only";
    return std::nullopt;
  }
  if (options.mdsDemo && !options.mdsFile.empty()) {
    *error = "--mds-demo and --mds exclude each other";
    return std::nullopt;
  }
  if ((*command == Command::kMdsInfo || *command == Command::kMdsImport) && words.size() > 2) {
    options.mdsInfoFile = words[2];
  }
  options.command = *command;
  return options;
}

std::string UsageErrorText(const std::string& error) {
  return "tolvane: " + error + "\nTry 'tolvane --help'.\n";
}

const char* UsageOf(Command command) {
  switch (command) {
    case Command::kReport: return kReportUsage;
    case Command::kDevices: return kDevicesUsage;
    case Command::kDiagnose: return kDiagnoseUsage;
    case Command::kFetchFido2:
    case Command::kFetchU2f: return kFetchUsage;
    case Command::kMdsUpdate:
    case Command::kMdsInfo:
    case Command::kMdsImport: return kMdsUsage;
    default: return kUsage;
  }
}

}  // namespace tolvane::app
