#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "transport/key_session.h"

namespace tolvane::transport {

// How a user's naming of a key came out against the keys present.
struct KeyChoice {
  enum class Result { kFound, kNone, kAmbiguous };
  Result result = Result::kNone;
  size_t index = 0;                // with kFound: the record chosen
  std::vector<size_t> candidates;  // with kAmbiguous: every record the text names, in order
};

// The key among `records` that `text` names: its path, its number N (counted from 1 in the order
// of `records`, as `tolvane devices` numbers them), its ids as VID:PID (hexadecimal, like
// 1209:F1D0) or its serial number. A text may fit several of these forms; every key it names by
// any of them counts, so a text naming two keys is ambiguous rather than silently the first.
KeyChoice ChooseKey(const std::vector<DeviceRecord>& records, std::string_view text);

}  // namespace tolvane::transport
