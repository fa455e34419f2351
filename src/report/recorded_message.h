#pragma once

#include <string>

namespace tolvane::report {

// A message box the command line answered in text, kept for the JSON report.
struct RecordedMessage {
  std::string kind;  // "error", "warning" or "question"
  std::string text;
};

}  // namespace tolvane::report
