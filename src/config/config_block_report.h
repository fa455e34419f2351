#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/survey_values.h"

namespace tolvane::config {

inline constexpr size_t kConfigBlockSize = 512;
using ConfigBlock = std::array<uint8_t, kConfigBlockSize>;

// Decodes every known tag-length-value item of the configuration block (tags 0x81..0x89 and
// 0x90..0x94, from byte 2 on): each item's raw bytes, its tag's name, and the lines that say what
// its value means (none for a tag shown raw only; some tags take several). Only the first
// `length` bytes (at most the block's size) are data; every byte after them reads as zero, so a
// short item reads into the following item or into zeros, never past the block. Bytes that are
// not known tags are skipped one at a time.
std::vector<model::ConfigurationItem> DecodeConfigurationBlock(const ConfigBlock& block,
                                                               size_t length);

}  // namespace tolvane::config
