#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::model {

// The surveyed key as its HID interface describes it.
struct SurveyedKey {
  std::string path;
  uint32_t vendorId = 0;
  uint32_t productId = 0;
  std::string productName;      // invalid UTF-8 replaced, as in the "Device name" row
  std::string firmwareVersion;  // "%04X" of the device release
};

// One vendor query of the survey. `version` holds the text of its row and is empty when the
// query gave no row; the NDEF applet has no version, so its text is empty when it answered.
struct VendorApplet {
  std::string name;  // a fixed, script-friendly name such as "piv"
  std::optional<std::string> version;

  bool operator==(const VendorApplet&) const = default;
};

// One tag-length-value item of the configuration block, decoded in the same pass that writes its
// rows.
struct ConfigurationItem {
  uint8_t tag = 0;
  uint8_t length = 0;                // the length byte as the key sent it
  std::vector<uint8_t> value;        // the value bytes that lie inside the block
  std::string name;                  // the "Tag Definition" text
  std::vector<std::string> decoded;  // the "Value Definition" text, then each continuation line

  bool operator==(const ConfigurationItem&) const = default;
};

}  // namespace tolvane::model
