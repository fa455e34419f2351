/*
 * Reads scalar values out of a CborView: counts, unsigned integers, byte and text strings, and
 * simple values. Each getter decodes the head with DecodeHeader and checks it with the head
 * helpers before it writes anything, so a refused item leaves the outputs as they were. The two
 * string getters share one helper that checks the major type and that the content fits inside the
 * view.
 */
#include <string>

#include "cbor/cbor_head.h"
#include "cbor/cbor_reader.h"

namespace tolvane::cbor {

using namespace head;  // NOLINT(google-build-using-namespace): the head vocabulary of this reader

uint32_t GetCount(CborView view) {
  const CborHeader head = DecodeHeader(view);
  if (!IsString(head) && !IsContainer(head)) return 0;
  // A count the bytes cannot hold would send a caller's loop far past the data.
  if (ItemSize(view) == 0) return 0;
  // An indefinite head has no count of its own, so IndefiniteCount stands in for it; a definite
  // head gives its argument, e.g. 0x83 gives 3.
  return IsIndefinite(head) ? IndefiniteCount : head.argument;
}

bool GetUnsigned(CborView view, uint32_t* value) {
  const CborHeader head = DecodeHeader(view);
  // Only the unsigned major type passes, so a negative integer with the same argument is refused
  // rather than read as a positive value.
  if (head.majorType != kMajorUnsigned || !IsInteger(head) || !IsReadable(head)) return false;
  if (value == nullptr) return false;
  *value = head.argument;
  return true;
}

namespace {

// Returns a pointer into the view's own bytes, not a copy, so the content lives only as long as
// those bytes do.
bool GetString(CborView view, uint8_t majorType, const uint8_t** content, uint32_t* length) {
  view = Normalize(view);
  const CborHeader head = DecodeHeader(view);
  if (head.majorType != majorType || !IsReadable(head) || IsIndefinite(head)) return false;
  // The sum is widened to 64 bits so a huge length cannot wrap past the check: header length 5
  // plus argument 0xFFFFFFFE would wrap to 3 in 32 bits.
  if (uint64_t{head.headerLength} + head.argument > view.length) return false;
  *content = view.start + head.headerLength;
  *length = head.argument;
  return true;
}

}  // namespace

bool GetByteString(CborView view, const uint8_t** bytes, uint32_t* length) {
  // Both outputs are checked before decoding, so a null one refuses the call with nothing written.
  if (bytes == nullptr || length == nullptr) return false;
  const uint8_t* content;
  uint32_t size;
  // The helper writes into locals, and the caller's outputs are set only after it succeeds.
  if (!GetString(view, kMajorBytes, &content, &size)) return false;
  *bytes = content;
  *length = size;
  return true;
}

bool GetTextString(CborView view, std::string* text) {
  if (text == nullptr) return false;
  const uint8_t* content;
  uint32_t size;
  if (!GetString(view, kMajorText, &content, &size)) return false;
  // Copies exactly `size` bytes, so embedded zero bytes are kept.
  text->assign(reinterpret_cast<const char*>(content), size);
  return true;
}

uint8_t GetSimpleValue(CborView view) {
  // There is no type check, so an unsigned integer 20 (0x14) also reads as false, and the empty
  // view gives the null header's 22.
  return DecodeHeader(view).additionalInfo;
}

}  // namespace tolvane::cbor
