// The CBOR lookups over any bytes, with fuzzed keys and indexes.
//
// Input: int key (4 bytes, little-endian), element index (2 bytes, little-endian), text key
// length L (1 byte, taken modulo 33), L bytes of text key, then the CBOR bytes.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cbor/cbor_reader.h"
#include "fuzz_checks.h"

namespace {

using tolvane::cbor::CborView;
using tolvane::fuzz::Check;
namespace cbor = tolvane::cbor;

constexpr size_t kHeaderSize = 7;
constexpr int kMaxDepth = 3;
constexpr uint32_t kMaxElements = 24;

struct Keys {
  int32_t intKey = 0;
  uint32_t index = 0;
  std::string textKey;
};

bool Inside(const uint8_t* p, uint32_t length, CborView outer) {
  return p >= outer.start && length <= outer.length &&
         static_cast<size_t>(p - outer.start) <= outer.length - length;
}

// A lookup's result is empty or starts inside `outer`, runs exactly to its end, and holds a
// whole item.
void CheckFound(CborView found, CborView outer, const char* what) {
  if (found.empty()) {
    Check(found.length == 0, what);
    return;
  }
  Check(found.start >= outer.start && found.start < outer.start + outer.length, what);
  Check(found.start + found.length == outer.start + outer.length, what);
  const uint32_t size = cbor::ItemSize(found);
  Check(size > 0 && size <= found.length, what);
}

void Explore(CborView view, const Keys& keys, int depth);

void CheckItem(CborView view, const Keys& keys, int depth) {
  const cbor::CborHeader header = cbor::DecodeHeader(view);
  Check(header.headerLength <= view.length, "DecodeHeader reads past the view");
  if (view.empty()) Check(header.headerLength == 0, "DecodeHeader of the empty view");

  const uint32_t size = cbor::ItemSize(view);
  Check(size <= view.length, "ItemSize exceeds the view");
  if (size > 0) Check(header.headerLength > 0 && size >= header.headerLength, "ItemSize < head");

  const uint32_t count = cbor::GetCount(view);
  if (count != 0 && count != cbor::IndefiniteCount) {
    Check(size > 0, "GetCount of an item that does not fit");
  }

  uint32_t value = 0;
  if (cbor::GetUnsigned(view, &value)) Check(header.majorType == 0, "GetUnsigned of a non-integer");

  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  if (cbor::GetByteString(view, &bytes, &length)) {
    Check(Inside(bytes, length, view), "GetByteString content outside the view");
  }
  std::string text;
  if (cbor::GetTextString(view, &text)) {
    Check(text.size() <= view.length, "GetTextString longer than the view");
  }
  const uint8_t simple = cbor::GetSimpleValue(view);
  Check(simple <= 31, "GetSimpleValue out of range");

  Explore(view, keys, depth);
}

void Explore(CborView view, const Keys& keys, int depth) {
  if (depth >= kMaxDepth) return;
  const CborView byInt = cbor::FindByIntKey(view, keys.intKey);
  CheckFound(byInt, view, "FindByIntKey");
  const CborView byText =
      cbor::FindByTextKey(view, keys.textKey.data(), static_cast<uint32_t>(keys.textKey.size()));
  CheckFound(byText, view, "FindByTextKey");
  // The zero-terminated form stops at the first NUL of the key.
  const CborView byCText = cbor::FindByTextKey(view, keys.textKey.c_str());
  CheckFound(byCText, view, "FindByTextKey (C string)");
  const CborView element = cbor::ElementAt(view, keys.index);
  CheckFound(element, view, "ElementAt");

  CheckItem(byInt, keys, depth + 1);
  CheckItem(byText, keys, depth + 1);
  CheckItem(element, keys, depth + 1);

  // At the top only: the first elements of an array, and the values of small integer keys of a
  // map, each checked without going deeper.
  if (depth != 0) return;
  const uint32_t count = cbor::GetCount(view);
  const uint8_t major = cbor::DecodeHeader(view).majorType;
  for (uint32_t i = 0; i < count && i < kMaxElements; ++i) {
    if (major == 4) {
      const CborView e = cbor::ElementAt(view, i);
      CheckFound(e, view, "ElementAt (walk)");
      CheckItem(e, keys, kMaxDepth);
    } else if (major == 5) {
      const CborView v = cbor::FindByIntKey(view, static_cast<int32_t>(i) - 3);
      CheckFound(v, view, "FindByIntKey (walk)");
      CheckItem(v, keys, kMaxDepth);
    }
  }
}

bool SameView(CborView a, CborView b) {
  return a.start == b.start && a.length == b.length;
}

// The one-walk forms must give what the single lookups give: the batched lookups exactly, and
// ForEachElement the elements ElementAt finds, in order (it may stop earlier at an array that
// does not end within the view).
void CheckBatched(CborView view, const Keys& keys) {
  constexpr int32_t kSpan = 24;
  const int32_t first = keys.intKey > INT32_MIN + kSpan ? keys.intKey - kSpan / 2 : keys.intKey;
  std::vector<CborView> found(kSpan);
  cbor::FindIntKeys(view, first, found);
  for (int32_t i = 0; i < kSpan; ++i) {
    if (first > INT32_MAX - i) break;
    Check(SameView(found[i], cbor::FindByIntKey(view, first + i)), "FindIntKeys differs");
  }
  const std::string_view textKeys[] = {keys.textKey, "alg", "type", keys.textKey};
  CborView texts[std::size(textKeys)];
  cbor::FindTextKeys(view, textKeys, texts);
  for (size_t i = 0; i < std::size(textKeys); ++i) {
    const CborView single =
        cbor::FindByTextKey(view, textKeys[i].data(), static_cast<uint32_t>(textKeys[i].size()));
    Check(SameView(texts[i], single), "FindTextKeys differs");
  }
  struct Visit {
    CborView array;
    uint32_t index = 0;
  } visit{view};
  cbor::ForEachElement(
      view,
      [](void* context, CborView element) {
        auto* v = static_cast<Visit*>(context);
        Check(SameView(element, cbor::ElementAt(v->array, v->index)), "ForEachElement differs");
        ++v->index;
      },
      &visit);
}

// The same lookups on an exact-size copy of `bytes`, so that any read past the view is a read
// past a heap block.
void Run(std::span<const uint8_t> bytes, const Keys& keys) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
  if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
  const CborView view(copy.get(), static_cast<uint32_t>(bytes.size()));
  CheckItem(view, keys, 0);
  CheckBatched(view, keys);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderSize) return 0;
  Keys keys;
  keys.intKey = static_cast<int32_t>(uint32_t{data[0]} | uint32_t{data[1]} << 8 |
                                     uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24);
  keys.index = uint32_t{data[4]} | uint32_t{data[5]} << 8;
  size_t at = kHeaderSize;
  const size_t textLength = std::min<size_t>(data[6] % 33, size - at);
  keys.textKey.assign(reinterpret_cast<const char*>(data + at), textLength);
  at += textLength;
  const std::span<const uint8_t> cborBytes(data + at, size - at);

  Run(cborBytes, keys);
  // A view that ends early: everything after the cut must stay unread.
  if (!cborBytes.empty()) Run(cborBytes.first(keys.index % cborBytes.size()), keys);
  return 0;
}
