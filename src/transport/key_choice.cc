/*
 * Decides which enumerated key a user's text names by reading it four ways at once: as a path, as
 * a position counted from 1, as hexadecimal VID:PID and as a serial number. Number parses one
 * strict unsigned field with an upper bound. ChooseKey scans the records once, collects every
 * match, and then reports one key, none, or all the candidates.
 */
#include "transport/key_choice.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace tolvane::transport {

namespace {

// Digits only, in `base`, up to `max`: no sign, no spaces, nothing after.
std::optional<uint32_t> Number(std::string_view text, int base, uint32_t max) {
  // Parsed into 64 bits so that a value just over `max`, such as 0x10000 for a 16-bit id, is
  // refused by the comparison below.
  uint64_t value = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  // stop != end refuses trailing text such as "12x", and unsigned from_chars accepts no sign or
  // leading space, so "+1" and " 1" fail too.
  if (text.empty() || error != std::errc() || stop != end || value > max) return std::nullopt;
  return static_cast<uint32_t>(value);
}

}  // namespace

KeyChoice ChooseKey(const std::vector<DeviceRecord>& records, std::string_view text) {
  KeyChoice choice;
  if (text.empty()) return choice;

  std::optional<uint32_t> number = Number(text, 10, UINT32_MAX);
  std::optional<uint32_t> vendorId;
  std::optional<uint32_t> productId;
  // Each half must be 1 to 4 characters: "1209:F1D0" gives 0x1209 and 0xF1D0, while ":F1D0" or
  // "12345:1" leave both ids unset.
  if (const size_t colon = text.find(':');
      colon != std::string_view::npos && colon > 0 && colon <= 4 && text.size() - colon - 1 <= 4) {
    vendorId = Number(text.substr(0, colon), 16, 0xFFFF);
    productId = Number(text.substr(colon + 1), 16, 0xFFFF);
  }

  for (size_t i = 0; i < records.size(); ++i) {
    const DeviceRecord& record = records[i];
    const bool named =
        record.path == text || (number && *number == i + 1) ||
        (vendorId && productId && record.vendorId == *vendorId && record.productId == *productId) ||
        (!record.serial.empty() && record.serial == text);
    if (named) choice.candidates.push_back(i);
  }
  // On kFound the candidates list is emptied, so only `index` is set; with no match the result
  // stays kNone.
  if (choice.candidates.size() == 1) {
    choice.result = KeyChoice::Result::kFound;
    choice.index = choice.candidates.front();
    choice.candidates.clear();
  } else if (choice.candidates.size() > 1) {
    choice.result = KeyChoice::Result::kAmbiguous;
  }
  return choice;
}

}  // namespace tolvane::transport
