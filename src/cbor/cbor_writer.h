#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tolvane::cbor {

// Appends CBOR items (RFC 8949, shortest form heads) to a caller-owned buffer. Every item is
// all-or-nothing: an item that does not fit the remaining room is not written at all and the
// writer is unchanged. A null buffer never receives anything.
class CborWriter {
 public:
  CborWriter(uint8_t* buffer, uint32_t capacity) : buffer_(buffer), capacity_(capacity) {}
  explicit CborWriter(std::span<uint8_t> buffer)
      : buffer_(buffer.data()), capacity_(static_cast<uint32_t>(buffer.size())) {}

  // Writes one head; returns its size (1, 2, 3 or 5), or 0 when nothing was written (no buffer,
  // no room, or a major type above 7).
  uint32_t WriteHead(uint8_t majorType, uint32_t argument);
  uint32_t WriteUnsigned(uint32_t value);
  // Head of major type 1 with argument -1 - value; writes nothing unless -2^32 <= value < 0.
  uint32_t WriteNegative(int64_t value);
  // Strings return the size of the whole item (head plus content), or 0 when nothing was written.
  uint32_t WriteByteString(const uint8_t* bytes, uint32_t length);
  uint32_t WriteByteString(std::span<const uint8_t> bytes);
  uint32_t WriteTextString(const char* text, uint32_t length);
  uint32_t WriteTextString(std::string_view text);
  uint32_t WriteArrayHeader(uint32_t count);
  uint32_t WriteMapHeader(uint32_t pairs);

  uint32_t used() const { return used_; }
  uint32_t capacity() const { return capacity_; }
  uint32_t remaining() const { return capacity_ - used_; }
  const uint8_t* data() const { return buffer_; }
  std::span<const uint8_t> written() const { return {buffer_, used_}; }

 private:
  uint32_t WriteString(uint8_t majorType, const void* content, uint32_t length);

  uint8_t* buffer_;
  uint32_t used_ = 0;
  uint32_t capacity_;
};

// Size of the shortest head for an argument (1, 2, 3 or 5).
uint32_t HeadSize(uint32_t argument);

}  // namespace tolvane::cbor
