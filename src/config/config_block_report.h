#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/report_list.h"
#include "model/survey_values.h"

namespace tolvane::config {

inline constexpr size_t kConfigBlockSize = 512;
using ConfigBlock = std::array<uint8_t, kConfigBlockSize>;

// Appends one row per known tag-length-value item of the configuration block (tags 0x81..0x89
// and 0x90..0x94, from byte 2 on), plus the continuation rows some tags carry. Only the first
// `length` bytes (at most the block's size) are data; every byte after them reads as zero, so a
// short item reads into the following item or into zeros, never past the block. Bytes that are
// not known tags are skipped one at a time. Never clears the list. When `items` is given, each
// reported item is also appended to it as a typed value, decoded in the same pass as its rows.
void ReportConfigurationBlock(model::ReportList& list, const ConfigBlock& block, size_t length,
                              std::vector<model::ConfigurationItem>* items = nullptr);

}  // namespace tolvane::config
