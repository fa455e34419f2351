// Prints the option table for option_docs_check.py, one documented option a line:
//   --NAME <tab> METAVAR or "-" <tab> commands it works in <tab> commands it may be given with
// the commands as typed ("fetch fido2"; "window" for none), separated by commas.
#include <cstdio>
#include <string>

#include "option_table.h"

namespace {

using tolvane::app::Command;
using tolvane::app::CommandSet;

std::string Commands(CommandSet set) {
  std::string text;
  for (const Command command : {Command::kWindow, Command::kReport, Command::kDevices,
                                Command::kFetchFido2, Command::kFetchU2f, Command::kDiagnose,
                                Command::kMdsUpdate, Command::kMdsInfo, Command::kMdsImport}) {
    if (!tolvane::app::Contains(set, command)) continue;
    if (!text.empty()) text += ',';
    text += command == Command::kWindow ? "window" : tolvane::app::CommandWords(command);
  }
  return text;
}

}  // namespace

int main() {
  for (const tolvane::app::OptionRow& row : tolvane::app::OptionTable()) {
    if (!tolvane::app::IsDocumented(row)) continue;
    const std::string line = tolvane::app::DashedName(row) + '\t' +
                             (row.metavar != nullptr ? row.metavar : "-") + '\t' +
                             Commands(row.effect) + '\t' + Commands(row.allowed) + '\n';
    if (std::fputs(line.c_str(), stdout) == EOF) return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
