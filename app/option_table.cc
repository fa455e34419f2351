/*
 * Holds one constant row per command-line option: its name, value placeholder, the commands it
 * works in, the commands it may be given with, a clash check and up to two usage lines. It also
 * holds the words each command is typed as. The rows are a static array, so the span, pointers and
 * references the lookups hand out stay valid for the whole run. Command membership is a bit set
 * built at compile time by CommandsOf, and the effect and allowed fields are unions and
 * differences of such sets. Every lookup is a linear scan: by id, by dashed long name, or from
 * command to words.
 */
#include "option_table.h"

#include <iterator>
#include <vector>

namespace tolvane::app {

namespace {

// Both fetch commands. --pem and --force use this set for effect and for allowed, so outside a
// fetch they are a usage error; --yes uses it for effect only, so elsewhere it only draws a
// warning.
constexpr CommandSet kFetches = CommandsOf({Command::kFetchFido2, Command::kFetchU2f});
// The three mds subcommands, subtracted from kEveryCommand below to leave the commands that reach
// a key.
constexpr CommandSet kMdsCommands =
    CommandsOf({Command::kMdsUpdate, Command::kMdsInfo, Command::kMdsImport});
// The window and the commands that talk to a key.
constexpr CommandSet kKeyUsers = kEveryCommand & ~kMdsCommands;
// The window and the commands that show or judge metadata.
constexpr CommandSet kMetadataUsers =
    kEveryCommand & ~CommandsOf({Command::kDevices, Command::kDiagnose});

// The --each-key test comes first, so --json --json-lines without --each-key reports only the
// missing --each-key; the empty string means no clash.
std::string JsonLinesClash(const Options& options) {
  if (!options.eachKey) return "--json-lines goes with --each-key only";
  if (options.json) return "--json and --json-lines exclude each other";
  return {};
}

// The key comes from one place only.
std::string ReplayClash(const Options& options) {
  // Collects the key sources in a fixed order, --demo, --udp, then --replay, and names the first
  // two. --replay is added without a test, being the row this clash belongs to. Example: --demo
  // --udp H --replay F gives "--demo and --udp cannot be used together"; --replay alone leaves one
  // entry and returns empty.
  std::vector<std::string> chosen;
  if (options.demo) chosen.emplace_back("--demo");
  if (options.udpHost) chosen.emplace_back("--udp");
  chosen.emplace_back("--replay");
  if (chosen.size() < 2) return {};
  return chosen[0] + " and " + chosen[1] + " cannot be used together";
}

// Without --demo the refusal is about --demo, whatever else is given; only with --demo present
// does a --mds file count as the clash.
std::string MdsDemoClash(const Options& options) {
  if (!options.demo) return "--mds-demo goes with --demo only";
  if (!options.mdsFile.empty()) return "--mds-demo and --mds exclude each other";
  return {};
}

// Rows in the usage texts' order; the usage errors about the command given are looked for in
// this order too, so fetch's options come before --all, and --all before --each-key.
constexpr OptionRow kRows[] = {
    {.id = OptionId::kDemo,
     .name = "demo",
     .effect = kKeyUsers,
     .usage = {{UsageGroup::kKey, "use the built-in simulated key"}}},
    {.id = OptionId::kUdp,
     .name = "udp",
     .metavar = "[HOST:]PORT",
     .wants = "wants [HOST:]PORT, a port from 1 to 65535",
     .effect = kKeyUsers,
     .usage = {{UsageGroup::kKey,
                "use a software authenticator speaking CTAPHID over UDP\n"
                "(loopback only; default 127.0.0.1:8111); given again,\n"
                "one key per endpoint"}}},
    {.id = OptionId::kUdpListen,
     .name = "udp-listen",
     .metavar = "PORT",
     .wants = "wants a port number from 1 to 65535",
     .effect = kKeyUsers,
     .usage = {{UsageGroup::kKey,
                "local UDP port for its answers (default 7112); given\n"
                "again, for the --udp of the same place (7113, ...)"}}},
    {.id = OptionId::kVendorIds,
     .name = "vendor-ids",
     .metavar = "0xAAAA,0xBBBB",
     .wants = "wants two ids, for example 0x1209,0xF1D0",
     .effect = kKeyUsers,
     .usage = {{UsageGroup::kKey, "the two accepted USB vendor ids"}}},
    // diagnose takes every maker's key already.
    {.id = OptionId::kAnyVendor,
     .name = "any-vendor",
     .effect = kKeyUsers & ~CommandsOf({Command::kDiagnose}),
     .usage = {{UsageGroup::kKey,
                "also accept other makers' keys (their FIDO interfaces;\n"
                "the maker's own queries are not sent to them)"}}},
    // Only the commands that survey one key take one; the window shows the key that arrived last.
    {.id = OptionId::kDevice,
     .name = "device",
     .metavar = "PATH|N|VID:PID|SERIAL",
     .wants = "wants a key: PATH, N, VID:PID or SERIAL",
     .effect = kFetches | CommandsOf({Command::kReport, Command::kDiagnose}),
     .usage = {{UsageGroup::kDevice,
                "the key to take when there are several: its path, its\n"
                "number in 'tolvane devices', its ids or its serial\n"
                "(default: $TOLVANE_DEVICE, else the first key)"}}},
    // Only a fetch asks the question and, for FIDO2, the PIN; U2F has no PIN.
    {.id = OptionId::kYes,
     .name = "yes",
     .effect = kFetches,
     .usage = {{UsageGroup::kFetch, "answer the confirmation question with OK"}}},
    {.id = OptionId::kPinStdin,
     .name = "pin-stdin",
     .effect = CommandsOf({Command::kFetchFido2}),
     .usage = {{UsageGroup::kFetch,
                "read the PIN as one line of standard input (a pipe or a\n"
                "file; at most 63 bytes)"}}},
    // diagnose has an --out of its own: the bundle's directory.
    {.id = OptionId::kOut,
     .name = "out",
     .metavar = "DIR",
     .wants = "wants a directory",
     .effect = kFetches | CommandsOf({Command::kDiagnose}),
     .allowed = kFetches | CommandsOf({Command::kDiagnose}),
     .refusal = "%s goes with fetch only",
     .usage = {{UsageGroup::kFetch,
                "keep the certificates in DIR as fido2-1.cer, u2f-1.cer,\n"
                "... (without it the files are deleted at exit)"},
               {UsageGroup::kDiagnoseOwn,
                "write into DIR (created if missing) instead of a new\n"
                "tolvane-diagnostics-YYYYMMDD-HHMMSS in this directory"}}},
    {.id = OptionId::kPem,
     .name = "pem",
     .effect = kFetches,
     .allowed = kFetches,
     .refusal = "%s goes with fetch only",
     .usage = {{UsageGroup::kFetch, "write the kept certificates as PEM instead of DER"}}},
    {.id = OptionId::kForce,
     .name = "force",
     .effect = kFetches,
     .allowed = kFetches,
     .refusal = "%s goes with fetch only",
     .usage = {{UsageGroup::kFetch, "replace certificate files already in DIR"}}},
    {.id = OptionId::kAll,
     .name = "all",
     .effect = CommandsOf({Command::kDevices}),
     .allowed = CommandsOf({Command::kDevices}),
     .refusal = "%s goes with devices only",
     .usage = {{UsageGroup::kDevicesOwn,
                "every FIDO interface, whatever its maker, with its state\n"
                "(accepted, other maker, permission denied, busy, gone)\n"
                "and the system's reason"}}},
    {.id = OptionId::kEachKey,
     .name = "each-key",
     .effect = CommandsOf({Command::kReport}),
     .allowed = CommandsOf({Command::kReport}),
     .refusal = "%s goes with report only",
     .usage = {{UsageGroup::kReportOwn, "survey every accepted key concurrently"}}},
    {.id = OptionId::kJsonLines,
     .name = "json-lines",
     .effect = CommandsOf({Command::kReport}),
     .allowed = CommandsOf({Command::kReport}),
     .refusal = "%s goes with report only",
     .clash = JsonLinesClash,
     .usage = {{UsageGroup::kReportOwn, "with --each-key: one JSON report per line"}}},
    // One picture per tab, then quit: what `make screenshots` runs; no user needs it.
    {.id = OptionId::kScreenshots,
     .name = "screenshots",
     .metavar = "DIR",
     .wants = "wants a directory",
     .effect = CommandsOf({Command::kWindow}),
     .allowed = CommandsOf({Command::kWindow}),
     .refusal = "%s goes with the window only"},
    {.id = OptionId::kReplay,
     .name = "replay",
     .metavar = "FILE",
     .wants = "wants a file",
     .effect = kKeyUsers,
     .clash = ReplayClash,
     .usage = {{UsageGroup::kKey, "play a recorded session back as the key"}}},
    {.id = OptionId::kRecord,
     .name = "record",
     .metavar = "FILE",
     .wants = "wants a file",
     .effect = kKeyUsers & ~CommandsOf({Command::kDiagnose}),
     .allowed = kEveryCommand & ~CommandsOf({Command::kDiagnose}),
     .refusal = "diagnose records into its bundle; %s is not needed",
     .usage = {{UsageGroup::kKey,
                "record the session's HID reports into FILE (a new file;\n"
                "PIN material and tokens are left out)"}}},
    // devices and diagnose show no metadata rows.
    {.id = OptionId::kMds,
     .name = "mds",
     .metavar = "FILE",
     .wants = "wants a file",
     .effect = kMetadataUsers,
     .usage = {{UsageGroup::kMds,
                "use the FIDO metadata BLOB in FILE for this run only;\n"
                "without it the one kept by 'mds import' or 'mds update'"}}},
    {.id = OptionId::kMdsUrl,
     .name = "mds-url",
     .metavar = "URL",
     .wants = "wants an address",
     .effect = CommandsOf({Command::kMdsUpdate}),
     .usage = {{UsageGroup::kMdsUrl,
                "where mds update downloads from\n"
                "(default https://mds3.fidoalliance.org/)"},
               {UsageGroup::kMdsOwn,
                "where to download from (default\n"
                "https://mds3.fidoalliance.org/)"}}},
    {.id = OptionId::kMdsRoot,
     .name = "mds-root",
     .metavar = "FILE",
     .wants = "wants a file",
     .effect = kMetadataUsers,
     .usage = {{UsageGroup::kMds,
                "the root its signing chain must reach (PEM or DER;\n"
                "default: GlobalSign Root CA - R3 of ca-certificates)"},
               {UsageGroup::kMdsOwn, "the root the signing chain must reach (PEM or DER)"}}},
    {.id = OptionId::kMdsAt,
     .name = "mds-at",
     .metavar = "DATE",
     .wants = "wants a date, YYYY-MM-DD or YYYY-MM-DDThh:mm:ssZ",
     .effect = kMetadataUsers,
     .usage = {{UsageGroup::kMds,
                "judge the metadata as of DATE (YYYY-MM-DD or\n"
                "YYYY-MM-DDThh:mm:ssZ) instead of now"},
               {UsageGroup::kMdsOwn,
                "judge as of DATE (YYYY-MM-DD or YYYY-MM-DDThh:mm:ssZ),\n"
                "for an archived BLOB; the default is now"}}},
    {.id = OptionId::kMdsCrl,
     .name = "mds-crl",
     .metavar = "FILE",
     .wants = "wants a file",
     .effect = kMetadataUsers,
     .usage = {{UsageGroup::kMds,
                "a CRL (PEM or DER) of the metadata's signing chain;\n"
                "repeatable"},
               {UsageGroup::kMdsOwn,
                "a CRL (PEM or DER) to judge the signing chain against:\n"
                "a certificate that names a CRL distribution point and is\n"
                "listed in its issuer's CRL is refused; repeatable"}}},
    {.id = OptionId::kMdsDemo,
     .name = "mds-demo",
     .effect = kMetadataUsers,
     .clash = MdsDemoClash,
     .usage = {{UsageGroup::kMds, "with --demo: metadata made at run time for the demo key"},
               {UsageGroup::kMdsDemo, "'info' on the demo's metadata", "--demo --mds-demo"}}},
    // The window shows its lists, and diagnose writes its JSON files whatever is asked.
    {.id = OptionId::kJson,
     .name = "json",
     .effect = kEveryCommand & ~CommandsOf({Command::kWindow, Command::kDiagnose}),
     .usage = {{UsageGroup::kJson, "print JSON instead of text"}}},
    {.id = OptionId::kHelp,
     .name = "help",
     .shortName = 'h',
     .effect = kEveryCommand,
     .usage = {{UsageGroup::kInfo, "print this help and exit", "-h, --help"}}},
    {.id = OptionId::kVersion,
     .name = "version",
     .shortName = 'V',
     .effect = kEveryCommand,
     .usage = {{UsageGroup::kInfo, "print the version and exit", "-V, --version"}}},
};
// Compares only the count, so adding an OptionId without its row, or a row without an id, stops
// the build; the rows may still be in any order.
static_assert(std::size(kRows) == static_cast<size_t>(OptionId::kCount), "one row per option");

// Maps a command to the words that select it on the command line, for CommandWords.
struct CommandName {
  Command command;
  const char* words;
};
// Lists the nine commands of kEveryCommand only; any other Command value, such as kHelp or
// kVersion, is absent and gets "" from CommandWords.
constexpr CommandName kCommandNames[] = {
    {Command::kWindow, ""},
    {Command::kReport, "report"},
    {Command::kDevices, "devices"},
    {Command::kFetchFido2, "fetch fido2"},
    {Command::kFetchU2f, "fetch u2f"},
    {Command::kDiagnose, "diagnose"},
    {Command::kMdsUpdate, "mds update"},
    {Command::kMdsInfo, "mds info"},
    {Command::kMdsImport, "mds import"},
};

}  // namespace

// The span views the static array, so it outlives the call; iterating it yields the usage order,
// not the OptionId order.
std::span<const OptionRow> OptionTable() {
  return kRows;
}

// Searches by id instead of indexing kRows with it, because the rows are in usage order: kRows[1]
// is the --udp row while OptionId value 1 is kJson.
const OptionRow& OptionRowOf(OptionId id) {
  for (const OptionRow& row : kRows) {
    if (row.id == id) return row;
  }
  // Falls back to the --demo row, so a caller always receives a reference.
  return kRows[0];  // unreachable: the static_assert above holds every id
}

// Matches the exact long form only. A name without its leading "--", a one-letter form such as
// "-h", an abbreviation or a trailing "=VALUE" all give nullptr.
const OptionRow* FindOption(std::string_view dashedName) {
  // substr on a string shorter than two characters returns what is there, so "" or "-" simply fail
  // this comparison; "--" alone goes on and compares an empty name, which no row has.
  if (dashedName.substr(0, 2) != "--") return nullptr;
  for (const OptionRow& row : kRows) {
    if (dashedName.substr(2) == row.name) return &row;
  }
  return nullptr;
}

// Builds the form FindOption accepts, so FindOption(DashedName(row)) returns the same row, the
// names in the table being distinct.
std::string DashedName(const OptionRow& row) {
  return std::string("--") + row.name;
}

// Tests only usage[0]: a row with no usage initializer keeps kNone there, and a row whose second
// entry alone had a group would also count as undocumented.
bool IsDocumented(const OptionRow& row) {
  return row.usage[0].group != UsageGroup::kNone;
}

// The window and any command missing from kCommandNames both give "", which is why CommandText
// handles kWindow before calling this.
const char* CommandWords(Command command) {
  for (const CommandName& name : kCommandNames) {
    if (name.command == command) return name.words;
  }
  return "";
}

}  // namespace tolvane::app
