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

// Decodes the head at the start of the view. The null header (tag 255, major 7, info 22,
// length 0) for the empty view or for fewer bytes than the head needs. Additional information
// 27..30 (eight-byte arguments, reserved values) keeps its major type and info but has header
// length 0 and argument 0, tagged or not, so a header length of 0 always means "cannot read".
CborHeader DecodeHeader(CborView view);
// Total encoded size of the first item, nested content included; 0 for the empty view and for an
// item that does not fit the view or holds an unreadable head (27..30, or a container left open).
uint32_t ItemSize(CborView view);

// The lookups walk forward from the container at the view's start and return a view that starts
// at the item found and runs to the end of the given view. They never read past the view: an
// item that does not fit is not found, and a walk that meets an unreadable head ends there.
CborView FindByIntKey(CborView map, int32_t key);
CborView FindByTextKey(CborView map, const char* key, uint32_t keyLength);
CborView FindByTextKey(CborView map, const char* key);  // zero-terminated key
CborView ElementAt(CborView array, uint32_t index);

// Calls `visit(context, element)` for each element of the array at the view's start, in order,
// in one walk; `element` runs from the element to the end of the view, as ElementAt's does. An
// element is visited once the walk has passed its end, so one that does not fit the view, and
// everything after it, is not; an indefinite array ends at its break code.
using ElementVisitor = void (*)(void* context, CborView element);
void ForEachElement(CborView array, ElementVisitor visit, void* context);

// Several lookups in one walk of the map: found[i] becomes what FindByIntKey(map, firstKey + i)
// returns, or what FindByTextKey(map, keys[i]) returns (the first match; empty when there is
// none). `keys` and `found` have the same size. A caller that wants many members of one large
// map pays one walk instead of one per member.
void FindIntKeys(CborView map, int32_t firstKey, std::span<CborView> found);
void FindTextKeys(CborView map, std::span<const std::string_view> keys, std::span<CborView> found);

// Count of a string (bytes), array (elements) or map (pairs); IndefiniteCount for indefinite
// lengths; 0 for anything else and for an item that does not fit the view.
uint32_t GetCount(CborView view);
// The getters refuse (false, outputs untouched) any other type, an unreadable head, and content
// that runs past the view. Indefinite-length strings are refused too (their chunks are items),
// and so is 0x1F, whose argument is the indefinite marker rather than a value.
bool GetUnsigned(CborView view, uint32_t* value);
bool GetByteString(CborView view, const uint8_t** bytes, uint32_t* length);
// The raw content bytes, no conversion: whoever shows them sanitizes them.
bool GetTextString(CborView view, std::string* text);
// Additional information of the head, whatever its major type: 20 false, 21 true, 22 null or
// missing.
uint8_t GetSimpleValue(CborView view);

}  // namespace tolvane::cbor
