// The usage texts: each command's own words around its options' lines, which come from the
// option table.

#include <string>

#include "command_line.h"
#include "option_table.h"

namespace tolvane::app {

namespace {

// The option lines' right column, as GNU programs lay it out.
constexpr size_t kHelpColumn = 30;

// Appended by UsageOf to every page, after one blank line, so each command's help ends with the
// same table.
const char kExitStatus[] =
    "Exit status:\n"
    "  0  done\n"
    "  1  no key found\n"
    "  2  usage error\n"
    "  3  the key did not answer, or the fetch failed\n"
    "  4  the PIN was needed, wrong or blocked\n"
    "  5  cancelled\n"
    "  6  the output could not be written, or the folder for certificates cannot take them\n"
    "  7  the metadata is missing, unreadable or refused\n";

// One usage text. UsageOf reads groups in order and stops at the first kNone, so the slots after
// it are never looked at.
struct UsagePage {
  Command command;
  const char* head;  // everything before the option lines
  // The groups of option lines in their order; the rest are kNone.
  UsageGroup groups[7];
};

// The commands' synopses in the whole usage are laid out by hand: they show how the options
// nest (--pem inside --out), which a table of options does not know.
constexpr UsagePage kPages[] = {
    {Command::kWindow,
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
     "Options (in any order, also as --option=VALUE; '--' ends them):\n",
     {UsageGroup::kKey, UsageGroup::kDevice, UsageGroup::kFetch, UsageGroup::kMds,
      UsageGroup::kMdsUrl, UsageGroup::kJson, UsageGroup::kInfo}},
    {Command::kReport,
     "Usage: tolvane report [OPTIONS]\n"
     "\n"
     "Surveys the key and prints the four report lists: Hardware info, FIDO2 Certification,\n"
     "U2F Certification and Security Key info. With --each-key, every key at once: one report\n"
     "per key, in the order of 'tolvane devices'; the exit status is the highest of theirs.\n"
     "\n"
     "Options:\n",
     {UsageGroup::kJson, UsageGroup::kReportOwn, UsageGroup::kKey, UsageGroup::kDevice,
      UsageGroup::kMds}},
    {Command::kFetchFido2,
     "Usage: tolvane fetch fido2|u2f [OPTIONS]\n"
     "\n"
     "Surveys the key, then makes a throw-away test registration (FIDO2 or U2F) and prints the\n"
     "report lists with the attestation certificates the key presents. The key asks for a\n"
     "touch, and a FIDO2 key with a PIN for its PIN.\n"
     "\n"
     "Options:\n",
     {UsageGroup::kFetch, UsageGroup::kJson, UsageGroup::kKey, UsageGroup::kDevice,
      UsageGroup::kMds}},
    {Command::kMdsInfo,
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
     "Options:\n",
     {UsageGroup::kMdsOwn, UsageGroup::kJson, UsageGroup::kMdsDemo}},
    {Command::kDevices,
     "Usage: tolvane devices [OPTIONS]\n"
     "\n"
     "Lists the accepted FIDO HID interfaces, numbered from 1 for --device.\n"
     "\n"
     "Options:\n",
     {UsageGroup::kDevicesOwn, UsageGroup::kJson, UsageGroup::kKey}},
    {Command::kDiagnose,
     "Usage: tolvane diagnose [OPTIONS]\n"
     "\n"
     "Surveys the key (of any maker) and writes what a problem report needs into a new\n"
     "directory: report.json (as 'report --any-vendor --json' prints it), devices.json\n"
     "(as 'devices --all --json'), recording.jsonl (the survey's HID reports) and\n"
     "environment.txt (versions, kernel, distribution, udev rules for hidraw and FIDO,\n"
     "your groups). No PIN and no token is written, and nothing from your home directory.\n"
     "\n"
     "Options:\n",
     {UsageGroup::kDiagnoseOwn, UsageGroup::kKey, UsageGroup::kDevice}},
};

// "  --out DIR                   keep the ...", the help's further lines in its column.
void AppendEntry(const OptionRow& row, const UsageEntry& entry, std::string* text) {
  // An explicit entry.label replaces both the dashed name and the metavar; otherwise the label is
  // the dashed name plus a space and the metavar, e.g. "--out DIR".
  std::string label = entry.label != nullptr ? entry.label : DashedName(row);
  if (entry.label == nullptr && row.metavar != nullptr) label += std::string(" ") + row.metavar;
  *text += "  " + label;
  // At least two spaces before the help, else it starts on the next line.
  if (2 + label.size() + 2 <= kHelpColumn) {
    text->append(kHelpColumn - 2 - label.size(), ' ');
  } else {
    *text += "\n" + std::string(kHelpColumn, ' ');
  }
  // Each newline inside the help is followed by 30 spaces, so its later lines start in the same
  // column; a help ending in a newline would therefore leave a line of only spaces.
  for (const char* at = entry.help; *at != '\0'; ++at) {
    *text += *at;
    if (*at == '\n') text->append(kHelpColumn, ' ');
  }
  *text += '\n';
}

// Both fetches share their usage, and the three mds commands theirs.
Command PageOf(Command command) {
  // Commands that share a page map to the command that owns it; --help and --version get the whole
  // usage, which is kWindow's page.
  switch (command) {
    case Command::kFetchU2f: return Command::kFetchFido2;
    case Command::kMdsUpdate:
    case Command::kMdsImport: return Command::kMdsInfo;
    case Command::kHelp:
    case Command::kVersion: return Command::kWindow;
    default: return command;
  }
}

}  // namespace

// For each group in the page's order, walks the whole option table and appends every usage entry
// of that group. The options therefore appear grouped in page order and, within a group, in table
// order, and one row with entries in several groups appears once in each. A command without a page
// gets an empty string.
std::string UsageOf(Command command) {
  const Command wanted = PageOf(command);
  for (const UsagePage& page : kPages) {
    if (page.command != wanted) continue;
    std::string text = page.head;
    for (const UsageGroup group : page.groups) {
      // The first kNone ends the page's groups.
      if (group == UsageGroup::kNone) break;
      for (const OptionRow& row : OptionTable()) {
        for (const UsageEntry& entry : row.usage) {
          if (entry.group == group) AppendEntry(row, entry, &text);
        }
      }
    }
    // A blank line separates the last option line from the exit status table.
    return text + "\n" + kExitStatus;
  }
  return {};
}

}  // namespace tolvane::app
