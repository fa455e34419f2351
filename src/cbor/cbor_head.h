#pragma once

// What a CBOR head is (RFC 8949 §3): the classifications the walk and the value getters share.

#include <cstdint>

#include "cbor/cbor_reader.h"

namespace tolvane::cbor::head {

inline constexpr uint8_t kMajorUnsigned = 0;
inline constexpr uint8_t kMajorNegative = 1;
inline constexpr uint8_t kMajorBytes = 2;
inline constexpr uint8_t kMajorText = 3;
inline constexpr uint8_t kMajorArray = 4;
inline constexpr uint8_t kMajorMap = 5;
inline constexpr uint8_t kMajorTag = 6;
inline constexpr uint8_t kMajorSimple = 7;
inline constexpr uint8_t kIndefinite = 31;

// A view built field by field may carry a start without a length or the reverse.
inline CborView Normalize(CborView view) {
  if (view.start == nullptr || view.length == 0) return {};
  return view;
}

inline CborView Rest(CborView view, uint32_t offset) {
  if (offset >= view.length) return {};
  return {view.start + offset, view.length - offset};
}

inline bool IsString(const CborHeader& h) {
  return h.majorType == kMajorBytes || h.majorType == kMajorText;
}
inline bool IsContainer(const CborHeader& h) {
  return h.majorType == kMajorArray || h.majorType == kMajorMap;
}
inline bool IsIndefinite(const CborHeader& h) {
  return (IsString(h) || IsContainer(h)) && h.additionalInfo == kIndefinite;
}
inline bool IsBreak(const CborHeader& h) {
  return h.majorType == kMajorSimple && h.additionalInfo == kIndefinite;
}
// 0x1F and 0x3F carry the indefinite marker, not a value.
inline bool IsInteger(const CborHeader& h) {
  return (h.majorType == kMajorUnsigned || h.majorType == kMajorNegative) &&
         h.additionalInfo != kIndefinite;
}
// headerLength 0 marks a head we cannot step over: the empty view, a truncated head, or
// additional information 27..30 (eight-byte arguments and reserved values).
inline bool IsReadable(const CborHeader& h) {
  return h.headerLength != 0;
}

}  // namespace tolvane::cbor::head
