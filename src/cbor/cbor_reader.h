#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tolvane::cbor {

// A read-only span of encoded CBOR. A view returned by a lookup starts at the item found and
// runs to the end of the view it was found in. The empty view (null start) means "not found".
struct CborView {
  const uint8_t* start = nullptr;
  uint32_t length = 0;

  CborView() = default;
  CborView(const uint8_t* s, uint32_t n) : start(n == 0 ? nullptr : s), length(s ? n : 0) {}
  explicit CborView(std::span<const uint8_t> bytes)
      : CborView(bytes.data(), static_cast<uint32_t>(bytes.size())) {}
  bool empty() const { return start == nullptr; }
};

// The decoded head of one item (a single tag prefix unwrapped).
struct CborHeader {
  uint32_t tag = 255;
  uint8_t majorType = 7;
  uint8_t additionalInfo = 22;
  uint8_t headerLength = 0;
  uint32_t argument = 0;
};

inline constexpr uint32_t IndefiniteCount = 0x7EEEEEEE;

// Decodes the head at the start of the view; the null header for the empty view or for fewer
// bytes than the head needs.
CborHeader DecodeHeader(CborView view);
// Total encoded size of the first item, nested content included; 0 when not found or when the
// item does not fit the view.
uint32_t ItemSize(CborView view);
CborView FindByIntKey(CborView map, int32_t key);
CborView FindByTextKey(CborView map, const char* key, uint32_t keyLength);
CborView FindByTextKey(CborView map, const char* key);  // zero-terminated key
CborView ElementAt(CborView array, uint32_t index);
// Count of a string (bytes), array (elements) or map (pairs); IndefiniteCount for indefinite
// lengths; 0 for anything else.
uint32_t GetCount(CborView view);
bool GetUnsigned(CborView view, uint32_t* value);
bool GetByteString(CborView view, const uint8_t** bytes, uint32_t* length);
bool GetTextString(CborView view, std::string* text);
// Additional information of the head: 20 false, 21 true, 22 null or missing.
uint8_t GetSimpleValue(CborView view);

}  // namespace tolvane::cbor
