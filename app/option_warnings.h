#pragma once

#include <string>
#include <vector>

#include "command_line.h"

namespace tolvane::app {

// One warning for each option given that does nothing in the command given ("--pem has no
// effect without --out"), in the order the options were typed. The run goes on: such an option
// is harmless, but its silence would let a user believe it did something.
std::vector<std::string> IneffectiveOptionWarnings(const Options& options);

// Prints them on standard error, "tolvane: warning: ..." each.
void PrintOptionWarnings(const Options& options);

}  // namespace tolvane::app
