/*
 * Encodes CBOR heads, integers, strings and container heads into the writer's buffer in the
 * shortest head form. WriteHead picks the additional information from the argument's size and
 * writes the argument bytes big-endian; the typed writers call it with a fixed major type. The
 * string writers check room for head and content together before writing either. used_ advances
 * only after a complete item, which is what keeps the writer unchanged when an item does not fit.
 */
#include "cbor/cbor_writer.h"

#include <cstring>

namespace tolvane::cbor {

namespace {

constexpr uint8_t kMaxMajorType = 7;

// Matches HeadSize step for step: 24, 25 and 26 mean one, two and four argument bytes follow, e.g.
// 300 gives 25.
uint8_t AdditionalInfoFor(uint32_t argument) {
  if (argument < 24) return static_cast<uint8_t>(argument);
  if (argument <= 0xFF) return 24;
  if (argument <= 0xFFFF) return 25;
  return 26;
}

}  // namespace

uint32_t HeadSize(uint32_t argument) {
  if (argument < 24) return 1;
  if (argument <= 0xFF) return 2;
  if (argument <= 0xFFFF) return 3;
  return 5;
}

uint32_t CborWriter::WriteHead(uint8_t majorType, uint32_t argument) {
  if (buffer_ == nullptr || majorType > kMaxMajorType) return 0;
  const uint32_t size = HeadSize(argument);
  if (remaining() < size) return 0;
  uint8_t* out = buffer_ + used_;
  // The major type takes the top three bits: major 4 with argument 300 gives 0x99, followed by
  // 0x01 0x2C.
  out[0] = static_cast<uint8_t>((majorType << 5) | AdditionalInfoFor(argument));
  for (uint32_t i = 1; i < size; ++i) {
    // Byte i takes the argument's bits from the most significant down; for a five-byte head the
    // shifts are 24, 16, 8 and 0.
    out[i] = static_cast<uint8_t>(argument >> (8 * (size - 1 - i)));
  }
  used_ += size;
  return size;
}

uint32_t CborWriter::WriteUnsigned(uint32_t value) {
  return WriteHead(0, value);
}

uint32_t CborWriter::WriteNegative(int64_t value) {
  // Only -1 .. -2^32 have a 32-bit argument.
  if (value >= 0 || value < -(int64_t{1} << 32)) return 0;
  // -1 - value maps -1 to 0 and -2^32 to 0xFFFFFFFF; it is computed in 64 bits, so it cannot
  // overflow within the checked range.
  return WriteHead(1, static_cast<uint32_t>(-1 - value));
}

uint32_t CborWriter::WriteString(uint8_t majorType, const void* content, uint32_t length) {
  if (buffer_ == nullptr || (content == nullptr && length != 0)) return 0;
  // 64-bit so that a length near 4 GiB cannot wrap the sum.
  const uint64_t total = uint64_t{HeadSize(length)} + length;
  if (remaining() < total) return 0;
  // Room for the whole item was checked above, so this head cannot fail and the content follows it
  // directly.
  WriteHead(majorType, length);
  // Skipping the copy for length 0 keeps a null content pointer from reaching memcpy.
  if (length != 0) std::memcpy(buffer_ + used_, content, length);
  used_ += length;
  return static_cast<uint32_t>(total);
}

uint32_t CborWriter::WriteByteString(const uint8_t* bytes, uint32_t length) {
  return WriteString(2, bytes, length);
}

uint32_t CborWriter::WriteByteString(std::span<const uint8_t> bytes) {
  // Refuses a span whose size would be cut short by the 32-bit length.
  if (bytes.size() > UINT32_MAX) return 0;
  return WriteString(2, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

uint32_t CborWriter::WriteTextString(const char* text, uint32_t length) {
  return WriteString(3, text, length);
}

uint32_t CborWriter::WriteTextString(std::string_view text) {
  if (text.size() > UINT32_MAX) return 0;
  return WriteString(3, text.data(), static_cast<uint32_t>(text.size()));
}

uint32_t CborWriter::WriteArrayHeader(uint32_t count) {
  return WriteHead(4, count);
}

uint32_t CborWriter::WriteMapHeader(uint32_t pairs) {
  return WriteHead(5, pairs);
}

}  // namespace tolvane::cbor
