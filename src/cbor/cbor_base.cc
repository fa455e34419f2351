/*
 * Defines the constant-initialised null item and CborBase's one-byte encoding and text form; all
 * three Null accessors return that same item.
 */
#include "cbor/cbor_base.h"

#include <cstdio>

#include "cbor/cbor_writer.h"

namespace tolvane::cbor {

constinit const CborBase NullItem(7, 22, CborBase::kNoTag);

uint32_t CborBase::Encode(uint8_t* buffer, uint32_t capacity) const {
  if (buffer == nullptr) return 0;
  CborWriter writer(buffer, capacity);
  // Not all-or-nothing: a tag head that fits stays even when the item byte does not.
  if (tag_ != kNoTag) writer.WriteHead(6, tag_);
  // Checked after the tag head, so the item byte goes at writer.used(), just past it.
  if (writer.remaining() >= 1) {
    // For NullItem: (7 << 5) | 22 = 0xF6.
    buffer[writer.used()] = static_cast<uint8_t>((majorType_ << 5) | (additionalInfo_ & 0x1F));
    return writer.used() + 1;
  }
  return writer.used();
}

const CborBase& CborBase::Null1() const {
  return NullItem;
}
const CborBase& CborBase::Null2() const {
  return NullItem;
}
const CborBase& CborBase::Null3() const {
  return NullItem;
}

void CborBase::Print() const {
  if (tag_ != kNoTag) std::printf("(%lu) ", static_cast<unsigned long>(tag_));
  std::fputs("null\r\n", stdout);
}

}  // namespace tolvane::cbor
