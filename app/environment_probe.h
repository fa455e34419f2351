#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::app {

// What the diagnostics bundle asks of the machine, behind an interface so that tests hand it a
// machine of their own.
class EnvironmentProbe {
 public:
  virtual ~EnvironmentProbe() = default;
  // The kernel, as uname(2) describes it: sysname, release, version, machine.
  virtual std::string KernelText() = 0;
  // The file's first `maxBytes` bytes; nothing when it cannot be read.
  virtual std::optional<std::string> ReadTextFile(const std::string& path, size_t maxBytes) = 0;
  // The names of the regular files in a directory, sorted; empty when it cannot be read.
  virtual std::vector<std::string> ListFiles(const std::string& directory) = 0;
  // The names of the user's groups, the primary group first.
  virtual std::vector<std::string> GroupNames() = 0;
  // On Windows the system's version ("10.0.19045", with wine's own version when it runs under
  // wine), which then stands in for the kernel, distribution, groups and udev rules; nothing on
  // other systems.
  virtual std::optional<std::string> WindowsVersionText() { return std::nullopt; }
};

// The running system's answers.
class SystemEnvironmentProbe : public EnvironmentProbe {
 public:
  std::string KernelText() override;
  std::optional<std::string> ReadTextFile(const std::string& path, size_t maxBytes) override;
  std::vector<std::string> ListFiles(const std::string& directory) override;
  std::vector<std::string> GroupNames() override;
#ifdef _WIN32
  std::optional<std::string> WindowsVersionText() override;
#endif
};

}  // namespace tolvane::app
