#pragma once

// The block sources the metadata payload reader reads from: the base64url text of a JWS decoded a
// block at a time, or JSON bytes already in memory.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "metadata/base64url.h"

namespace tolvane::metadata::payload {

// base64url text decoded a block at a time. An invalid character ends the stream early (the
// reader then finds the JSON cut short) and is remembered.
class EncodedSource {
 public:
  explicit EncodedSource(std::string_view text) : text_(text) {}
  // The next block of decoded bytes, or false at the end.
  bool Next(const uint8_t** begin, const uint8_t** end) {
    if (invalid_ || next_ >= text_.size()) return false;
    const std::string_view part = text_.substr(next_, kBlockCharacters);
    next_ += part.size();
    if (!Base64UrlDecodeInto(part, &block_)) {
      invalid_ = true;
      return false;
    }
    *begin = block_.data();
    *end = block_.data() + block_.size();
    return true;
  }
  bool invalid() const { return invalid_; }

 private:
  // 64 KiB of text a block (a multiple of four, so each block decodes on its own): large enough
  // that the per-block cost vanishes, small beside the BLOB.
  static constexpr size_t kBlockCharacters = 64 * 1024;
  std::string_view text_;
  size_t next_ = 0;
  std::vector<uint8_t> block_;
  bool invalid_ = false;
};

// Decoded JSON bytes already in memory: one block.
class PlainSource {
 public:
  explicit PlainSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool Next(const uint8_t** begin, const uint8_t** end) {
    if (given_ || bytes_.empty()) return false;
    given_ = true;
    *begin = bytes_.data();
    *end = bytes_.data() + bytes_.size();
    return true;
  }
  bool invalid() const { return false; }

 private:
  std::span<const uint8_t> bytes_;
  bool given_ = false;
};

}  // namespace tolvane::metadata::payload
