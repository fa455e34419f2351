#pragma once

#include <cstdint>

namespace tolvane::cbor {

// Base of a CBOR data item. The process holds one such object, NullItem; the request builders
// and response readers work on bytes and never go through it.
class CborBase {
 public:
  static constexpr uint32_t kNoTag = 255;

  constexpr CborBase(uint8_t majorType, uint8_t additionalInfo, uint32_t tag)
      : majorType_(majorType), additionalInfo_(additionalInfo), tag_(tag) {}
  virtual ~CborBase() = default;

  // Tag head (when tagged and it fits), then the one-byte head when one more byte fits.
  // Returns the bytes written; 0 for a null buffer.
  virtual uint32_t Encode(uint8_t* buffer, uint32_t capacity) const;
  virtual int Query1() const { return 0; }
  virtual int Query2() const { return 0; }
  virtual const CborBase& Null1() const;
  virtual const CborBase& Null2() const;
  virtual const CborBase& Null3() const;
  // Writes "(tag) " when tagged, then "null\r\n", to standard output.
  virtual void Print() const;

  uint8_t majorType() const { return majorType_; }
  uint8_t additionalInfo() const { return additionalInfo_; }
  uint32_t tag() const { return tag_; }

 private:
  uint8_t majorType_;
  uint8_t additionalInfo_;
  uint32_t tag_;
};

// The process-wide null item: major type 7, additional information 22, no tag; encodes as F6.
extern const CborBase NullItem;

}  // namespace tolvane::cbor
