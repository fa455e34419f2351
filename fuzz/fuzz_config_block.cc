// The configuration block decoding and its rows over any block and any length.
//
// Input: the length the key's answer had (2 bytes, little-endian, any value), then the block's
// bytes (at most 512; the rest of the block is zero).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "config/config_block_report.h"
#include "fuzz_checks.h"
#include "null_ports.h"
#include "report/report_rows.h"

using tolvane::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace config = tolvane::config;
  if (size < 2) return 0;
  const size_t length = size_t{data[0]} | size_t{data[1]} << 8;
  const size_t filled = std::min(size - 2, config::kConfigBlockSize);

  config::ConfigBlock block{};
  std::copy_n(data + 2, filled, block.begin());
  tolvane::fuzz::NullWindow window;
  tolvane::model::ReportList& list = window.state.keyInfoList;
  const std::vector<tolvane::model::ConfigurationItem> items =
      config::DecodeConfigurationBlock(block, length);
  tolvane::report::KeyInfoRows(items).Into(list);
  tolvane::fuzz::CheckListText(list);

  // One item row per decoded item, each as valid as the rows.
  const auto rows = list.Snapshot();
  const auto itemRows =
      std::count_if(rows.begin(), rows.end(), [](const auto& row) { return row[0] != " "; });
  Check(items.size() == static_cast<size_t>(itemRows), "typed items differ from the item rows");
  for (const auto& item : items) {
    Check(item.value.size() <= item.length, "typed value longer than its length byte");
    for (const auto& line : item.decoded) {
      Check(tolvane::fuzz::IsValidUtf8(line), "typed text is not valid UTF-8");
    }
  }

  // Only the first `length` bytes are data: whatever stands after them must not change an item.
  config::ConfigBlock zeroed = block;
  std::fill(zeroed.begin() + static_cast<std::ptrdiff_t>(std::min(length, zeroed.size())),
            zeroed.end(), uint8_t{0});
  Check(config::DecodeConfigurationBlock(zeroed, length) == items,
        "bytes past the length changed the report");
  return 0;
}
