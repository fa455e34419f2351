#pragma once

#include "model/ports.h"

namespace tolvane::bench {

// Ports that answer without a user: the benchmarks measure the logic, not dialogs.
class SilentPrompts : public model::Prompts {
 public:
  void ShowError(const std::string&) override {}
  void ShowWarning(const std::string&) override {}
  bool AskOkCancel(const std::string&) override { return true; }
  bool AskPin(base::SecureBuffer*) override { return false; }
};

class NullShell : public model::Shell {
 public:
  bool Open(const std::string&) override { return true; }
};

}  // namespace tolvane::bench
