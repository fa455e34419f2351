#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "command_line.h"

namespace tolvane::app {

// Every option once: the parser, the "has no effect" warnings, the usage texts and the checks of
// the shell completions and the manual page all read this table. Adding an option is its OptionId,
// its row, and the field of Options it sets (FlagOf or TextOf in command_line.cc, or a case of
// TakeValue for a value that is checked).

// The commands as a bit set, one bit per Command.
using CommandSet = uint32_t;

constexpr CommandSet CommandsOf(std::initializer_list<Command> commands) {
  CommandSet set = 0;
  for (const Command command : commands) set |= CommandSet{1} << static_cast<unsigned>(command);
  return set;
}

constexpr bool Contains(CommandSet set, Command command) {
  return (set & (CommandSet{1} << static_cast<unsigned>(command))) != 0;
}

// The options in the order they were added. getopt_long is given them in this order, so an
// ambiguous abbreviation lists its candidates in it and a near miss prefers the earlier one.
enum class OptionId {
  kDemo,
  kJson,
  kYes,
  kPinStdin,
  kUdp,
  kUdpListen,
  kVendorIds,
  kScreenshots,
  kOut,
  kPem,
  kForce,
  kRecord,
  kReplay,
  kMds,
  kMdsRoot,
  kMdsUrl,
  kMdsDemo,
  kMdsAt,
  kMdsCrl,
  kAnyVendor,
  kAll,
  kDevice,
  kEachKey,
  kJsonLines,
  kHelp,
  kVersion,
  kCount
};

// Where an option's line goes in the usage texts: each text is made of some of these groups, in
// an order of its own, and a group lists its options in the table's order.
enum class UsageGroup {
  kNone,         // not in any usage text
  kKey,          // where the key comes from: every command that talks to one
  kDevice,       // which key of several
  kFetch,        // the fetch's own
  kMds,          // the metadata the lists are judged against
  kMdsUrl,       // the whole usage's line for mds update's source
  kJson,         // the output's form
  kInfo,         // -h and -V, in the whole usage only
  kReportOwn,    // report's own
  kDevicesOwn,   // devices' own
  kDiagnoseOwn,  // diagnose's own
  kMdsOwn,       // the mds commands' own lines
  kMdsDemo,      // the mds commands' line for the demo's metadata
};

// One line (or more) of a usage text.
struct UsageEntry {
  UsageGroup group = UsageGroup::kNone;
  // The text in the right column; each '\n' continues it on a new line in that column.
  const char* help = nullptr;
  // The left column, when it is not "--NAME METAVAR".
  const char* label = nullptr;
};

// Every command, the window included.
constexpr CommandSet kEveryCommand =
    CommandsOf({Command::kWindow, Command::kReport, Command::kDevices, Command::kFetchFido2,
                Command::kFetchU2f, Command::kDiagnose, Command::kMdsUpdate, Command::kMdsInfo,
                Command::kMdsImport});

struct OptionRow {
  OptionId id;
  const char* name;               // the long name without its dashes
  char shortName = 0;             // the one-letter form, or 0
  const char* metavar = nullptr;  // what its value stands for; nullptr when it takes none
  const char* wants = nullptr;    // the usage error for a value it cannot take, after "--NAME "
  CommandSet effect = 0;          // the commands it does something in; elsewhere a warning
  // The commands it may be given with; elsewhere it is the usage error `refusal`, with "%s"
  // standing for "--NAME".
  CommandSet allowed = kEveryCommand;
  const char* refusal = nullptr;
  // The usage error of this option against others given with it, or empty.
  std::string (*clash)(const Options& options) = nullptr;
  UsageEntry usage[2] = {};
};

// The rows in the order the usage texts list them, which is also the order the usage errors
// about a command are looked for in.
std::span<const OptionRow> OptionTable();

const OptionRow& OptionRowOf(OptionId id);

// The row of "--NAME", or nullptr.
const OptionRow* FindOption(std::string_view dashedName);

// "--udp-listen".
std::string DashedName(const OptionRow& row);

// False for the options no usage text, completion or manual page shows (--screenshots, which
// `make screenshots` uses).
bool IsDocumented(const OptionRow& row);

// The command's words as typed: "fetch fido2", "mds info"; "" for the window.
const char* CommandWords(Command command);

}  // namespace tolvane::app
