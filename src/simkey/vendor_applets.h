#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "simkey/apdu.h"
#include "simkey/sim_key_config.h"

namespace tolvane::simkey {

// SELECT by name, the applet version command of the selected applet and the fingerprint module's
// version command.
class VendorApplets {
 public:
  // The answer (data and status word), or none when the APDU is none of these commands.
  std::optional<std::vector<uint8_t>> Handle(const Apdu& apdu, const SimKeyConfig& config);
  void Reset() { selected_.clear(); }

 private:
  std::vector<uint8_t> selected_;  // AID of the selected applet; empty: none
};

}  // namespace tolvane::simkey
