#include "hidraw_presence.h"

#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace tolvane::app {

namespace {

// "hidraw0", "hidraw12": the kernel's names for HID raw nodes.
bool IsHidrawName(const std::string& name) {
  constexpr std::string_view kPrefix = "hidraw";
  if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) {
    return false;
  }
  for (size_t i = kPrefix.size(); i < name.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(name[i])) == 0) return false;
  }
  return true;
}

}  // namespace

std::string NoHidrawNodeHint(const std::string& deviceDirectory) {
  // The iterator is moved by hand: a range-for would throw on a failed step.
  std::error_code error;
  for (std::filesystem::directory_iterator entry(deviceDirectory, error), end;
       !error && entry != end; entry.increment(error)) {
    if (IsHidrawName(entry->path().filename().string())) return {};
  }
  if (error) return {};  // the directory could not be read through: nothing is known
  return "No HID device node (" + deviceDirectory +
         "/hidraw*) exists on this system at all: plug the key in and run 'tolvane devices "
         "--all', or try 'tolvane report --demo' on the simulated key.";
}

}  // namespace tolvane::app
