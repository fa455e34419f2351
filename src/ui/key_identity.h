#pragma once

#include <string>

namespace tolvane::ui {

// A key as the window names it from one enumeration to the next: its path, and its serial
// number where it reports one (a key plugged into another port keeps its serial).
struct KeyIdentity {
  std::string path;
  std::string serial;
  bool operator==(const KeyIdentity&) const = default;
};

// One present key as the window's key selector lists it.
struct KeyEntry {
  KeyIdentity identity;
  // "Product name — serial", or "Product name — path" for a key without a serial (or one whose
  // serial another present key shares).
  std::string label;
  // The key the lists show.
  bool shown = false;
  bool operator==(const KeyEntry&) const = default;
};

}  // namespace tolvane::ui
