#include "command_line.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "metadata/blob_verify.h"
#include "option_table.h"

namespace tolvane::app {

namespace {

// getopt_long's codes: an option's letter when it has one, else this plus its OptionId.
constexpr int kFirstLongCode = 256;

int CodeOf(const OptionRow& row) {
  return row.shortName != 0 ? row.shortName : kFirstLongCode + static_cast<int>(row.id);
}

// The rows in OptionId order, the order getopt_long is given them in.
std::vector<const OptionRow*> RowsInIdOrder() {
  std::vector<const OptionRow*> rows;
  for (int id = 0; id < static_cast<int>(OptionId::kCount); ++id) {
    rows.push_back(&OptionRowOf(static_cast<OptionId>(id)));
  }
  return rows;
}

std::vector<option> LongOptions() {
  std::vector<option> options;
  for (const OptionRow* row : RowsInIdOrder()) {
    const int hasArg = row->metavar != nullptr ? required_argument : no_argument;
    options.push_back({row->name, hasArg, nullptr, CodeOf(*row)});
  }
  options.push_back({nullptr, 0, nullptr, 0});
  return options;
}

const OptionRow* RowOfCode(int code) {
  for (const OptionRow& row : OptionTable()) {
    if (CodeOf(row) == code) return &row;
  }
  return nullptr;
}

// '-': words that are no options come back in their place as code 1, so the order is free even
// under POSIXLY_CORRECT; ':': a missing value comes back as ':', not '?'. Then -h and -V.
std::string ShortOptions() {
  std::string letters = "-:";
  for (const OptionRow& row : OptionTable()) {
    if (row.shortName != 0) letters += row.shortName;
  }
  return letters;
}

std::string OptionName(int code) {
  const OptionRow* row = RowOfCode(code);
  return row != nullptr ? DashedName(*row) : std::string("-") + static_cast<char>(code);
}

// True for a long option that takes no value.
bool TakesNoValue(int code) {
  const OptionRow* row = RowOfCode(code);
  return row != nullptr && row->metavar == nullptr;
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
  for (const OptionRow* row : RowsInIdOrder()) {
    names.emplace_back(row->name);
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

// What getopt_long's ':' or '?' stands for.
std::string GetoptProblem(int code, std::string_view arg) {
  if (code == ':') {
    // mingw-w64's getopt_long reports "--json=yes" here too, where glibc's returns '?'.
    return TakesNoValue(optopt) ? "option '" + OptionName(optopt) + "' takes no value"
                                : OptionName(optopt) + " needs a value";
  }
  if (optopt >= kFirstLongCode) return "option '" + OptionName(optopt) + "' takes no value";
  if (optopt != 0) {
    return WithSuggestion(
        "unknown option " + Quoted("-" + std::string(1, static_cast<char>(optopt))),
        optopt == 'v' ? "-V" : "");
  }
  return UnknownLongOption(arg);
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

bool ParseUdpListen(std::string_view text, Options* options) {
  uint16_t port = 0;
  if (!ParsePort(text, &port)) return false;
  if (options->udpListenPorts.empty()) options->udpListenPort = port;
  options->udpListenPorts.push_back(port);
  return true;
}

bool* FlagOf(OptionId id, Options* options) {
  switch (id) {
    case OptionId::kDemo: return &options->demo;
    case OptionId::kJson: return &options->json;
    case OptionId::kYes: return &options->yes;
    case OptionId::kPinStdin: return &options->pinFromStdin;
    case OptionId::kPem: return &options->pem;
    case OptionId::kForce: return &options->force;
    case OptionId::kMdsDemo: return &options->mdsDemo;
    case OptionId::kAnyVendor: return &options->anyVendor;
    case OptionId::kAll: return &options->all;
    case OptionId::kEachKey: return &options->eachKey;
    case OptionId::kJsonLines: return &options->jsonLines;
    default: return nullptr;
  }
}

// Where an option that takes its value as it is keeps it.
std::string* TextOf(OptionId id, Options* options) {
  switch (id) {
    case OptionId::kDevice: return &options->device;
    case OptionId::kScreenshots: return &options->screenshotDir;
    case OptionId::kOut: return &options->outDir;
    case OptionId::kRecord: return &options->recordFile;
    case OptionId::kReplay: return &options->replayFile;
    case OptionId::kMds: return &options->mdsFile;
    case OptionId::kMdsRoot: return &options->mdsRoot;
    case OptionId::kMdsUrl: return &options->mdsUrl;
    default: return nullptr;
  }
}

// Takes one option's value into `options`; false when it cannot be taken.
bool TakeValue(OptionId id, std::string_view value, Options* options) {
  switch (id) {
    case OptionId::kUdp: return ParseUdpAddress(value, options);
    case OptionId::kUdpListen: return ParseUdpListen(value, options);
    case OptionId::kVendorIds: return ParseVendorIds(value, options);
    case OptionId::kMdsAt:
      if (!metadata::ParseIsoTime(value)) return false;
      options->mdsAt = std::string(value);
      return true;
    default: break;
  }
  if (value.empty()) return false;
  if (std::string* text = TextOf(id, options); text != nullptr) {
    *text = std::string(value);
  } else if (id == OptionId::kMdsCrl) {
    options->mdsCrls.emplace_back(value);
  }
  return true;
}

// Takes the option getopt_long returned `code` for; the reason when it cannot.
std::string TakeOption(int code, const char* value, Options* options) {
  const OptionRow* row = RowOfCode(code);
  if (row == nullptr) return {};
  if (bool* flag = FlagOf(row->id, options); flag != nullptr) *flag = true;
  if (row->metavar == nullptr || TakeValue(row->id, value, options)) return {};
  return DashedName(*row) + " " + row->wants;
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

// "--pem goes with fetch only", naming the first option typed that the same error is about.
std::string RefusalText(const Options& options, Command command, const char* refusal) {
  for (const std::string& name : options.given) {
    const OptionRow* row = FindOption(name);
    if (row == nullptr || Contains(row->allowed, command)) continue;
    if (std::strcmp(row->refusal, refusal) != 0) continue;
    std::string text = refusal;
    text.replace(text.find("%s"), 2, name);
    return text;
  }
  return {};
}

// The first usage error of the options given in `command`, in the table's order.
std::string Refusal(const Options& options, Command command) {
  for (const OptionRow& row : OptionTable()) {
    const std::string name = DashedName(row);
    if (std::find(options.given.begin(), options.given.end(), name) == options.given.end()) {
      continue;
    }
    if (!Contains(row.allowed, command)) return RefusalText(options, command, row.refusal);
    if (row.clash == nullptr) continue;
    if (std::string problem = row.clash(options); !problem.empty()) return problem;
  }
  return {};
}

}  // namespace

std::optional<Options> ParseCommandLine(int argc, char** argv, std::string* error) {
  Options options;
  // getopt_long may reorder what it is given; the caller's argv goes on to the window untouched.
  std::vector<char*> args(argv, argv + argc);
  args.push_back(nullptr);
  const std::vector<option> longOptions = LongOptions();
  const std::string shortOptions = ShortOptions();
  std::vector<std::string> words;
  std::string firstError;
  std::optional<Command> asked;  // --help or --version, whichever came first

  opterr = 0;  // the messages are ours
  optind = 0;  // 0, not 1: glibc starts afresh, forgetting any earlier parse
  int code = 0;
  while ((code = getopt_long(argc, args.data(), shortOptions.c_str(), longOptions.data(),
                             nullptr)) != -1) {
    std::string problem;
    if (code == 1) {
      words.emplace_back(optarg);
    } else if (code == 'h' || code == 'V') {
      if (!asked) asked = code == 'h' ? Command::kHelp : Command::kVersion;
    } else if (code == ':' || code == '?') {
      problem = GetoptProblem(code, args[static_cast<size_t>(optind - 1)]);
    } else {
      problem = TakeOption(code, optarg, &options);
    }
    if (!problem.empty() && firstError.empty()) firstError = problem;
    if (problem.empty() && code >= kFirstLongCode) options.given.push_back(OptionName(code));
  }
  // After "--", or when getopt stopped early: the rest are words, even those with a dash.
  for (int i = optind; i < argc; ++i) words.emplace_back(args[static_cast<size_t>(i)]);

  // Help and version win over any mistake around them: the user is asking what to type.
  if (asked) {
    options.command = *asked;
    if (asked == Command::kHelp) options.helpTopic = HelpTopicOf(words);
    return options;
  }
  if (!firstError.empty()) {
    *error = firstError;
    return std::nullopt;
  }
  const auto command = CommandOf(words, error);
  if (!command) return std::nullopt;
  if (std::string refusal = Refusal(options, *command); !refusal.empty()) {
    *error = refusal;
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

}  // namespace tolvane::app
