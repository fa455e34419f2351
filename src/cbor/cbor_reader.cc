#include "cbor/cbor_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "cbor/cbor_head.h"

namespace tolvane::cbor {

namespace {

using namespace head;  // NOLINT(google-build-using-namespace): the head vocabulary of this reader

// One head without the tag unwrapping. Length 0 when it does not fit or is 27..30.
struct RawHead {
  uint8_t majorType;
  uint8_t additionalInfo;
  uint8_t length;
  uint32_t argument;
  bool truncated;
};

[[gnu::always_inline]] inline RawHead ReadRawHead(const uint8_t* p, uint32_t available) {
  RawHead head{static_cast<uint8_t>(p[0] >> 5), static_cast<uint8_t>(p[0] & 0x1F), 0, 0, false};
  uint8_t length = 0;
  if (head.additionalInfo < 24) {
    head.argument = head.additionalInfo;
    length = 1;
  } else if (head.additionalInfo <= 26) {
    length = static_cast<uint8_t>(1 + (1 << (head.additionalInfo - 24)));  // 2, 3 or 5
  } else if (head.additionalInfo == kIndefinite) {
    head.argument = kIndefinite;
    length = 1;
  } else {
    return head;  // 27..30
  }
  if (length > available) {
    head.truncated = true;
    return head;
  }
  if (head.additionalInfo >= 24 && head.additionalInfo <= 26) {
    for (uint8_t i = 1; i < length; ++i) head.argument = (head.argument << 8) | p[i];
  }
  head.length = length;
  return head;
}

// DecodeHeader on `available` (at least one) bytes at `p`; inline, as the walk reads a head per
// item and the call is most of a step's cost.
[[gnu::always_inline]] inline CborHeader DecodeHead(const uint8_t* p, uint32_t available) {
  CborHeader header;
  RawHead head = ReadRawHead(p, available);
  if (head.truncated) return header;
  header.majorType = head.majorType;
  header.additionalInfo = head.additionalInfo;
  header.headerLength = head.length;
  header.argument = head.argument;
  if (head.majorType != kMajorTag || head.length == 0) return header;

  // One tag is unwrapped: the tagged item's head speaks for both.
  const uint8_t tagLength = head.length;
  if (tagLength >= available) return CborHeader{};
  const RawHead inner = ReadRawHead(p + tagLength, available - tagLength);
  if (inner.truncated) return CborHeader{};
  header.tag = head.argument;
  header.majorType = inner.majorType;
  header.additionalInfo = inner.additionalInfo;
  if (inner.length == 0) {
    header.headerLength = 0;
    header.argument = 0;
    return header;
  }
  header.headerLength = static_cast<uint8_t>(tagLength + inner.length);
  header.argument = inner.argument;
  return header;
}

// Items left in a container; open-ended containers wait for a break. 64-bit so that a map of
// 2^31 pairs or more neither wraps nor collides with the marker.
constexpr uint64_t kOpenEnded = UINT64_MAX;

// The counts of the containers open around the walk. The first few live in the object, as keys
// rarely nest deeper; deeper nesting, which only the bytes limit, goes to the heap.
class OpenContainers {
 public:
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  void push(uint64_t remaining) {
    if (size_ < kInline) {
      inline_[size_] = remaining;
    } else {
      more_.push_back(remaining);
    }
    ++size_;
  }
  // The count of the innermost one, which is removed.
  uint64_t pop() {
    --size_;
    if (size_ < kInline) return inline_[size_];
    const uint64_t remaining = more_.back();
    more_.pop_back();
    return remaining;
  }

 private:
  static constexpr size_t kInline = 8;
  std::array<uint64_t, kInline> inline_{};
  std::vector<uint64_t> more_;
  size_t size_ = 0;
};

// What one step of the walk read.
struct WalkItem {
  CborHeader header;
  uint32_t offset = 0;        // where its head starts
  size_t depth = 0;           // containers open around it, the outer one not counted
  bool opensContent = false;  // a non-empty container or an indefinite string
};

// The forward walk over the items after the head of the container at the start of a view.
// Each step moves by at least one byte and each pop matches a push, so a walk is linear in the
// view's length whatever the bytes; nesting depth is limited only by the bytes themselves.
class ContentWalk {
 public:
  enum class State { kRunning, kFinished, kStopped };

  ContentWalk(CborView view, const CborHeader& container)
      : view_(view), offset_(container.headerLength), remaining_(ContentCount(container)) {
    if (remaining_ == 0) state_ = State::kFinished;
  }

  // Reads the next item and moves past it. False when there is none: the outer container is
  // finished, the view is exhausted, or a head, string or chunk does not fit the view.
  bool Step(WalkItem* item) {
    if (state_ != State::kRunning) return false;
    if (offset_ >= view_.length) return Stop();
    const CborHeader h = DecodeHead(view_.start + offset_, view_.length - offset_);
    if (!IsReadable(h)) return Stop();
    // RFC 8949 allows a break only in a container of indefinite length.
    if (IsBreak(h) && remaining_ != kOpenEnded) return Stop();
    uint64_t advance = h.headerLength;
    if (IsString(h) && !IsIndefinite(h)) advance += h.argument;
    if (advance > view_.length - offset_) return Stop();

    item->header = h;
    item->offset = offset_;
    item->depth = stack_.size();
    item->opensContent = false;
    if (remaining_ != kOpenEnded) --remaining_;
    const uint64_t content = ContentCount(h);
    if (content != 0) {
      stack_.push(remaining_);
      remaining_ = content;
      item->opensContent = true;
    }
    offset_ += static_cast<uint32_t>(advance);

    // A break code closes only the innermost container; a container closed by its count may
    // complete the one around it too.
    bool closeByBreak = IsBreak(h);
    while (remaining_ == 0 || closeByBreak) {
      closeByBreak = false;
      if (stack_.empty()) {
        state_ = State::kFinished;
        return true;
      }
      remaining_ = stack_.pop();
    }
    if (offset_ >= view_.length) state_ = State::kStopped;
    return true;
  }

  State state() const { return state_; }
  uint32_t offset() const { return offset_; }
  size_t depth() const { return stack_.size(); }

 private:
  // Items a head opens: map pairs count twice; 0 for scalars and empty containers.
  static uint64_t ContentCount(const CborHeader& h) {
    if (IsIndefinite(h)) return kOpenEnded;
    if (h.majorType == kMajorArray) return h.argument;
    if (h.majorType == kMajorMap) return uint64_t{h.argument} * 2;
    return 0;
  }

  bool Stop() {
    state_ = State::kStopped;
    return false;
  }

  CborView view_;
  uint32_t offset_;
  uint64_t remaining_;
  OpenContainers stack_;
  State state_ = State::kRunning;
};

// A found item is handed out only when it fits the view it was found in. A break code is the
// end of an indefinite container, not an item in it.
CborView FoundAt(CborView view, uint32_t offset) {
  const CborView found = Rest(view, offset);
  if (IsBreak(DecodeHeader(found)) || ItemSize(found) == 0) return {};
  return found;
}

// Walks a map's pairs; `matches` sees each depth-0 key item (its offset is from the map's start)
// and returns the offset of the value after a matching key, or 0.
template <typename KeyMatch>
CborView FindInMap(CborView map, KeyMatch matches) {
  map = Normalize(map);
  const CborHeader head = DecodeHeader(map);
  if (head.majorType != kMajorMap || head.argument == 0 || !IsReadable(head)) return {};
  ContentWalk walk(map, head);
  bool nextIsValue = false;
  WalkItem item;
  while (walk.Step(&item)) {
    // Containers are always taken as values, so the flag restarts at each one.
    if (item.opensContent || IsContainer(item.header)) {
      nextIsValue = false;
      continue;
    }
    if (item.depth != 0) continue;
    if (nextIsValue) {
      nextIsValue = false;
      continue;
    }
    if (const uint32_t valueOffset = matches(item); valueOffset != 0) {
      return FoundAt(map, valueOffset);
    }
    nextIsValue = true;
  }
  return {};
}

// Value offsets of the batched lookups, one per key; on the stack for the usual few keys, as a
// heap allocation would cost more than a small map's walk.
class SmallOffsets {
 public:
  explicit SmallOffsets(size_t count) : count_(count) {
    if (count > inline_.size()) heap_.assign(count, 0);
  }
  size_t size() const { return count_; }
  uint32_t& operator[](size_t i) { return heap_.empty() ? inline_[i] : heap_[i]; }

 private:
  size_t count_;
  std::array<uint32_t, 32> inline_{};
  std::vector<uint32_t> heap_;
};

}  // namespace

CborHeader DecodeHeader(CborView view) {
  view = Normalize(view);
  if (view.empty()) return CborHeader{};
  return DecodeHead(view.start, view.length);
}

uint32_t ItemSize(CborView view) {
  view = Normalize(view);
  const CborHeader head = DecodeHeader(view);
  if (!IsReadable(head)) return 0;
  if (IsContainer(head) || IsIndefinite(head)) {
    if (!IsIndefinite(head) && head.argument == 0) return head.headerLength;
    ContentWalk walk(view, head);
    WalkItem item;
    while (walk.Step(&item)) {
    }
    return walk.state() == ContentWalk::State::kFinished ? walk.offset() : 0;
  }
  const uint64_t size = uint64_t{head.headerLength} + (IsString(head) ? head.argument : 0);
  return size <= view.length ? static_cast<uint32_t>(size) : 0;
}

CborView FindByIntKey(CborView map, int32_t key) {
  return FindInMap(map, [key](const WalkItem& item) -> uint32_t {
    const CborHeader& h = item.header;
    if (!IsInteger(h)) return 0;
    const int64_t value =
        h.majorType == kMajorUnsigned ? int64_t{h.argument} : -1 - int64_t{h.argument};
    return value == key ? item.offset + h.headerLength : 0;
  });
}

CborView FindByTextKey(CborView map, const char* key, uint32_t keyLength) {
  if (key == nullptr) return {};
  map = Normalize(map);
  return FindInMap(map, [&](const WalkItem& item) -> uint32_t {
    const CborHeader& h = item.header;
    if (h.majorType != kMajorText || h.argument != keyLength) return 0;
    // The walk has checked that the text fits the view.
    const uint8_t* text = map.start + item.offset + h.headerLength;
    if (keyLength != 0 && std::memcmp(text, key, keyLength) != 0) return 0;
    return item.offset + h.headerLength + keyLength;
  });
}

CborView FindByTextKey(CborView map, const char* key) {
  if (key == nullptr) return {};
  return FindByTextKey(map, key, static_cast<uint32_t>(std::strlen(key)));
}

void ForEachElement(CborView array, ElementVisitor visit, void* context) {
  array = Normalize(array);
  const CborHeader head = DecodeHeader(array);
  if (head.majorType != kMajorArray || !IsReadable(head) || head.argument == 0) return;
  ContentWalk walk(array, head);
  WalkItem item;
  uint32_t pending = 0;  // the start of the element whose end the walk has not yet passed
  while (walk.Step(&item)) {
    if (item.depth != 0) continue;
    // A new element at depth 0 (or the closing break) ends the one before it.
    if (pending != 0) visit(context, Rest(array, pending));
    pending = IsBreak(item.header) ? 0 : item.offset;
  }
  // The walk finished only if the last element fit; a stopped walk left it incomplete.
  if (pending != 0 && walk.state() == ContentWalk::State::kFinished) {
    visit(context, Rest(array, pending));
  }
}

void FindIntKeys(CborView map, int32_t firstKey, std::span<CborView> found) {
  std::fill(found.begin(), found.end(), CborView());
  map = Normalize(map);
  const CborHeader head = DecodeHeader(map);
  if (head.majorType != kMajorMap || head.argument == 0 || !IsReadable(head)) return;

  // The walk of FindInMap, with every key it could stop at recorded instead. A lookup hands out
  // a value only when it fits; this walk passes over the value anyway, so a value fits once the
  // walk is past it with no container of it still open, and is not sized a second time.
  SmallOffsets offsets(found.size());
  size_t pending = found.size();  // the key whose value the walk has not yet passed
  const auto settle = [&](bool fits) {
    if (pending == found.size()) return;
    const CborView value = Rest(map, offsets[pending]);
    if (fits && !IsBreak(DecodeHeader(value))) found[pending] = value;
    pending = found.size();
  };
  ContentWalk walk(map, head);
  bool nextIsValue = false;
  WalkItem item;
  while (walk.Step(&item)) {
    if (item.depth == 0 && pending != found.size() && item.offset > offsets[pending]) {
      settle(true);
    }
    // Containers are always taken as values, so the flag restarts at each one.
    if (item.opensContent || IsContainer(item.header)) {
      nextIsValue = false;
      continue;
    }
    if (item.depth != 0) continue;
    if (nextIsValue) {
      nextIsValue = false;
      continue;
    }
    nextIsValue = true;
    const CborHeader& h = item.header;
    if (!IsInteger(h)) continue;
    const int64_t value =
        h.majorType == kMajorUnsigned ? int64_t{h.argument} : -1 - int64_t{h.argument};
    const int64_t index = value - firstKey;
    if (index < 0 || static_cast<uint64_t>(index) >= offsets.size() || offsets[index] != 0) {
      continue;
    }
    offsets[index] = item.offset + h.headerLength;
    pending = static_cast<size_t>(index);
  }
  if (pending == found.size()) return;
  // The last value read fits if the walk left it whole. A key that ends the map has its value
  // outside what the walk read, and is sized the way a lookup sizes it.
  if (walk.offset() > offsets[pending] && walk.depth() == 0) {
    settle(true);
  } else {
    found[pending] = FoundAt(map, offsets[pending]);
  }
}

void FindTextKeys(CborView map, std::span<const std::string_view> keys, std::span<CborView> found) {
  std::fill(found.begin(), found.end(), CborView());
  const size_t count = std::min(keys.size(), found.size());
  SmallOffsets offsets(count);
  map = Normalize(map);
  FindInMap(map, [&](const WalkItem& item) -> uint32_t {
    const CborHeader& h = item.header;
    if (h.majorType != kMajorText) return 0;
    // The walk has checked that the text fits the view.
    const std::string_view text(
        reinterpret_cast<const char*>(map.start) + item.offset + h.headerLength, h.argument);
    for (size_t i = 0; i < count; ++i) {
      if (offsets[i] == 0 && keys[i] == text)
        offsets[i] = item.offset + h.headerLength + h.argument;
    }
    return 0;
  });
  for (size_t i = 0; i < count; ++i) {
    if (offsets[i] != 0) found[i] = FoundAt(map, offsets[i]);
  }
}

CborView ElementAt(CborView array, uint32_t index) {
  array = Normalize(array);
  const CborHeader head = DecodeHeader(array);
  if (head.majorType != kMajorArray || !IsReadable(head) || head.argument == 0) return {};
  const uint32_t count = IsIndefinite(head) ? IndefiniteCount : head.argument;
  if (index >= count || head.headerLength >= array.length) return {};
  if (index == 0) return FoundAt(array, head.headerLength);

  ContentWalk walk(array, head);
  uint32_t completed = 0;
  WalkItem item;
  while (walk.Step(&item)) {
    if (walk.depth() != 0) continue;
    if (walk.state() != ContentWalk::State::kRunning) break;
    if (++completed == index) return FoundAt(array, walk.offset());
  }
  return {};
}

}  // namespace tolvane::cbor
