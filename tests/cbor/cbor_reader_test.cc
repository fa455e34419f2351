/*
 * Tests the CBOR reader against byte vectors written in hex. DecodeHeader reads one head and
 * ItemSize measures one item. The lookups (FindByIntKey, FindByTextKey, their batched forms and
 * ElementAt) return a view that starts at the found item and runs to the end of the view searched,
 * or an empty view on a miss. The getters read a number, string, count or simple value from such a
 * view and leave their outputs untouched on failure. Because lookups compose, a miss early in a
 * chain gives empty views to every later step. The last tests feed deep, huge and cut-short inputs
 * to check that every walk ends and stays inside its bytes.
 */
#include "cbor/cbor_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cbor/cbor_test_bytes.h"

namespace tolvane::cbor {
namespace {

using testing::Hex;

// OffsetIn's answer for an empty view; real offsets start at 0, so -1 cannot collide with one.
constexpr int kNotFound = -1;

// The view points into the vector's storage, as OffsetIn's pointer checks against bytes.data()
// show, so the vector must outlive the view and every view a lookup returns from it.
CborView ViewOf(const std::vector<uint8_t>& bytes) {
  return CborView(bytes);
}

// Where a returned view starts inside `bytes`, or kNotFound for the empty view. A found view
// must run to the end of the view it was found in.
int OffsetIn(const std::vector<uint8_t>& bytes, CborView found) {
  // Empty results are mapped to kNotFound before the pointer checks, since an empty view's start
  // is not compared with the buffer.
  if (found.empty()) return kNotFound;
  const uint8_t* begin = bytes.data();
  const uint8_t* end = begin + bytes.size();
  // These checks run on every lookup result, so even tests that ignore the returned offset assert
  // that a found view lies inside the buffer and reaches its end.
  EXPECT_TRUE(found.start >= begin && found.start < end);
  EXPECT_EQ(found.start + found.length, end);
  return static_cast<int>(found.start - begin);
}

// Puts times copies of unit back to back, e.g. Repeat({0xA1, 0x01}, 3) gives A1 01 A1 01 A1 01;
// the deep and large tests use it to stack thousands of heads.
std::vector<uint8_t> Repeat(const std::vector<uint8_t>& unit, size_t times) {
  std::vector<uint8_t> bytes;
  bytes.reserve(unit.size() * times);
  for (size_t i = 0; i < times; ++i) bytes.insert(bytes.end(), unit.begin(), unit.end());
  return bytes;
}

// Joins the parts in order into one vector, used to wrap an item in a container head or to append
// bytes after it.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> bytes;
  for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// ---------------------------------------------------------------------------------------------
// Heads

struct HeaderCase {
  const char* bytes;
  // The unwrapped tag, or 255 where the bytes carry none or the head cannot be read.
  uint32_t tag;
  uint8_t major;
  uint8_t info;
  // Bytes the head takes, tag head included; 0 where the head is cut short or has an eight-byte or
  // reserved argument.
  uint8_t length;
  // The argument as read, not the value it encodes: 39 03 E7 has argument 999 for the integer
  // -1000, and for info up to 23 or 31 the argument equals the info.
  uint32_t argument;
};

TEST(CborReaderTest, DecodeHeader) {
  // Worked example: 19 03 E8 is major 0 with info 25, so a two-byte argument follows, 0x03E8 =
  // 1000, and the head is 1 + 2 = 3 bytes. C1 1A 51 4B 67 B0 puts the one-byte tag head C1 (tag 1)
  // before a five-byte head, giving 6. Only one tag is unwrapped: in C1 C1 01 the second C1 is
  // reported as the item, major 6 with argument 1. A head with an eight-byte tag (DB ...) is
  // reported as major 6 with no tag and no length.
  const HeaderCase cases[] = {
      {"00", 255, 0, 0, 1, 0},
      {"17", 255, 0, 23, 1, 23},
      {"18 18", 255, 0, 24, 2, 24},
      {"19 03 E8", 255, 0, 25, 3, 1000},
      {"1A 00 0F 42 40", 255, 0, 26, 5, 1000000},
      {"39 03 E7", 255, 1, 25, 3, 999},
      {"5F", 255, 2, 31, 1, 31},
      {"FF", 255, 7, 31, 1, 31},
      {"F6", 255, 7, 22, 1, 22},
      // Eight-byte arguments and reserved values: no length, no argument.
      {"1B 00 00 00 E8 D4 A5 10 00", 255, 0, 27, 0, 0},
      {"FB 3F F1 99 99 99 99 99 9A", 255, 7, 27, 0, 0},
      {"1C", 255, 0, 28, 0, 0},
      {"5D", 255, 2, 29, 0, 0},
      {"BE", 255, 5, 30, 0, 0},
      // One tag unwrapped; the head length covers it.
      {"C1 1A 51 4B 67 B0", 1, 0, 26, 6, 1363896240},
      {"D8 18 45 64 49 45 54 46", 24, 2, 5, 3, 5},
      {"D9 D9 F7 A0", 55799, 5, 0, 4, 0},
      {"C1 C1 01", 1, 6, 1, 2, 1},
      {"C1 1B 00 00 00 00 00 00 00 01", 1, 0, 27, 0, 0},
      {"DB 00 00 00 00 00 00 00 01 01", 255, 6, 27, 0, 0},
      // Fewer bytes than the head needs: the null header.
      {"", 255, 7, 22, 0, 0},
      {"18", 255, 7, 22, 0, 0},
      {"19 03", 255, 7, 22, 0, 0},
      {"1A 00 0F 42", 255, 7, 22, 0, 0},
      {"C1", 255, 7, 22, 0, 0},
      {"D8 18", 255, 7, 22, 0, 0},
      {"D9 01", 255, 7, 22, 0, 0},
      {"C1 19 01", 255, 7, 22, 0, 0},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::vector<uint8_t> bytes = Hex(c.bytes);
    const CborHeader h = DecodeHeader(ViewOf(bytes));
    EXPECT_EQ(h.tag, c.tag);
    EXPECT_EQ(h.majorType, c.major);
    EXPECT_EQ(h.additionalInfo, c.info);
    EXPECT_EQ(h.headerLength, c.length);
    EXPECT_EQ(h.argument, c.argument);
  }
}

// ---------------------------------------------------------------------------------------------
// ItemSize

// RFC 8949 Appendix A vectors (and a few more) that are whole items.
const char* const kWholeItems[] = {
    "00",
    "19 03 E8",
    "1A 00 0F 42 40",
    "38 63",
    "F4",
    "FF",
    "C1 1A 51 4B 67 B0",
    "D8 18 45 64 49 45 54 46",
    "40",
    "44 01 02 03 04",
    "60",
    "64 49 45 54 46",
    "62 C3 BC",
    "80",
    "83 01 02 03",
    "83 01 82 02 03 82 04 05",
    "98 19 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 18 18 19",
    "A0",
    "A2 01 02 03 04",
    "A2 61 61 01 61 62 82 02 03",
    "82 61 61 A1 61 62 61 63",
    "A5 61 61 61 41 61 62 61 42 61 63 61 43 61 64 61 44 61 65 61 45",
    "5F 42 01 02 43 03 04 05 FF",
    "7F 65 73 74 72 65 61 64 6D 69 6E 67 FF",
    "9F FF",
    "9F 01 82 02 03 9F 04 05 FF FF",
    "9F 01 82 02 03 82 04 05 FF",
    "83 01 9F 02 03 FF 82 04 05",
    "BF 61 61 01 61 62 9F 02 03 FF FF",
    "82 61 61 BF 61 62 61 63 FF",
    "BF 63 46 75 6E F5 63 41 6D 74 21 FF",
};

TEST(CborReaderTest, ItemSizeMeasuresOneItemNotTheView) {
  for (const char* item : kWholeItems) {
    SCOPED_TRACE(item);
    const std::vector<uint8_t> bytes = Hex(item);
    // The two trailing bytes show that ItemSize stops at the end of the first item instead of
    // measuring the whole view.
    const std::vector<uint8_t> followed = Concat({bytes, Hex("01 02")});
    EXPECT_EQ(ItemSize(ViewOf(followed)), bytes.size());
    EXPECT_EQ(ItemSize(ViewOf(bytes)), bytes.size());
    // One byte short, the item no longer fits.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
    EXPECT_EQ(ItemSize(ViewOf(cut)), 0u);
  }
}

TEST(CborReaderTest, ItemSizeOfA300ByteString) {
  // 59 is major 2 with info 25, so the length is the two bytes 01 2C = 300; the item is 3 head
  // bytes plus 300 content bytes = 303.
  const std::vector<uint8_t> bytes = Concat({Hex("59 01 2C"), std::vector<uint8_t>(300, 0xAA)});
  EXPECT_EQ(ItemSize(ViewOf(bytes)), 303u);
}

TEST(CborReaderTest, ItemSizeIsZeroForWhatDoesNotFitOrCannotBeRead) {
  // 0 means the item does not fit or a head inside it cannot be read (an eight-byte argument, or
  // reserved info 28 to 30); declared lengths and counts are checked against the bytes present.
  const char* const cases[] = {
      "",
      "19 01",                       // head cut short
      "44 01 02",                    // content past the view
      "5A FF FF FF FF 00",           // 4 GiB declared
      "83 01 02",                    // array short of one element
      "BA FF FF FF FF 01 02",        // 2^32 - 1 pairs declared
      "81 81 81",                    // nesting never closed
      "9F 01 02",                    // indefinite array without a break
      "BF 01 02 03",                 // indefinite map without a break
      "5F 41",                       // chunk cut short, no break
      "1B 00 00 00 00 00 00 00 01",  // eight-byte argument
      "9B 00 00 00 00 00 00 00 01 01",
      "82 01 1C",  // reserved head inside
      "A1 01 FD",
      "82 01 FF",  // break in a definite array
      "BA FF FF FF FF FF",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    const std::vector<uint8_t> bytes = Hex(c);
    EXPECT_EQ(ItemSize(ViewOf(bytes)), 0u);
  }
}

// ---------------------------------------------------------------------------------------------
// Map lookups

// A getInfo-like response.
const std::vector<uint8_t> kResponse =
    Hex("A6"
        " 01 82 66 55 32 46 5F 56 32 68 46 49 44 4F 5F 32 5F 30"  // 1: ["U2F_V2", "FIDO_2_0"] @2
        " 04 A2 61 61 82 01 82 02 03 61 62 80"  // 4: {"a": [1, [2, 3]], "b": []} @20
        " 03 43 AA BB CC"                       // 3: h'AABBCC' @32
        " 18 18 0A"                             // 24: 10 @38
        " 20 F5"                                // -1: true @40
        " 21 A1 05 06");                        // -2: {5: 6} @42

TEST(CborReaderTest, FindByIntKeyInAResponse) {
  // Offsets count from the A6 head at 0: key 1 sits at 1, so its value starts at 2; key 4's value
  // starts at 20, after the 7-byte and 9-byte strings at 3 to 18 and the key byte at 19.
  const struct {
    int32_t key;
    int offset;
  } cases[] = {
      {1, 2},          {4, 20},        {3, 32},        {24, 38},
      {-1, 40},        {-2, 42},       {2, kNotFound},  // absent
      {10, kNotFound},                                  // only a value
      {5, kNotFound},                                   // only inside a nested map
      {-3, kNotFound}, {0, kNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Only keys at the top level match: 10 appears only as the value of key 24, and 5 only as a
    // key inside the map under -2.
    EXPECT_EQ(OffsetIn(kResponse, FindByIntKey(ViewOf(kResponse), c.key)), c.offset);
  }
}

TEST(CborReaderTest, LookupsCompose) {
  // Each lookup returns a view running to the end of kResponse, and the next lookup reads only the
  // item at its start, here the map {5: 6}.
  const CborView nested = FindByIntKey(ViewOf(kResponse), -2);
  uint32_t value = 0;
  EXPECT_TRUE(GetUnsigned(FindByIntKey(nested, 5), &value));
  EXPECT_EQ(value, 6u);

  std::string text;
  // Key 1 gives the two-string array; element 1 is its second string.
  EXPECT_TRUE(GetTextString(ElementAt(FindByIntKey(ViewOf(kResponse), 1), 1), &text));
  EXPECT_EQ(text, "FIDO_2_0");

  // Key 4 gives {"a": [1, [2, 3]], "b": []}; "a" gives [1, [2, 3]], and element 1 of that is the
  // inner [2, 3], which has 2 elements, the second being 3.
  const CborView inner = ElementAt(FindByTextKey(FindByIntKey(ViewOf(kResponse), 4), "a"), 1);
  EXPECT_EQ(GetCount(inner), 2u);
  EXPECT_TRUE(GetUnsigned(ElementAt(inner, 1), &value));
  EXPECT_EQ(value, 3u);

  // A miss anywhere in the chain stays a miss.
  EXPECT_FALSE(GetUnsigned(FindByIntKey(FindByIntKey(ViewOf(kResponse), 9), 5), &value));
  // A miss yields an empty view, and GetSimpleValue of an empty view reads as 22, the null simple
  // value, just as DecodeHeader gives the null header for bytes cut short.
  EXPECT_EQ(GetSimpleValue(FindByIntKey(FindByIntKey(ViewOf(kResponse), 9), 5)), 22);
}

// Options as authenticatorGetInfo sends them.
const std::vector<uint8_t> kOptions =
    Hex("A4"
        " 62 52 4B F5"                       // "RK": true @4
        " 66 75 76 41 63 66 67 F5"           // "uvAcfg": true @12
        " 69 63 6C 69 65 6E 74 50 69 6E F4"  // "clientPin": false @23
        " 60 F6");                           // "": null @25

TEST(CborReaderTest, FindByTextKeyMatchesWholeKeysExactly) {
  // Offsets: "RK" is 62 52 4B at 1 to 3, so its value is at 4; the empty key 60 at 24 has its null
  // at 25. Keys match only as whole byte strings with case kept, so "rk", a prefix or a longer
  // text all miss.
  const struct {
    const char* key;
    int offset;
  } cases[] = {
      {"RK", 4},         {"uvAcfg", 12},    {"clientPin", 23},      {"", 25},
      {"rk", kNotFound}, {"uv", kNotFound}, {"uvAcfgX", kNotFound}, {"clientPi", kNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(OffsetIn(kOptions, FindByTextKey(ViewOf(kOptions), c.key)), c.offset);
  }
  // F4 and F5 read as the simple values 20 (false) and 21 (true).
  EXPECT_EQ(GetSimpleValue(FindByTextKey(ViewOf(kOptions), "clientPin")), 20);
  EXPECT_EQ(GetSimpleValue(FindByTextKey(ViewOf(kOptions), "RK")), 21);
  // A null key finds nothing, with or without a length.
  EXPECT_TRUE(FindByTextKey(ViewOf(kOptions), nullptr).empty());
  EXPECT_TRUE(FindByTextKey(ViewOf(kOptions), nullptr, 0).empty());
  // The explicit length form takes the bytes as given.
  EXPECT_EQ(OffsetIn(kOptions, FindByTextKey(ViewOf(kOptions), "uvAcfgXYZ", 6)), 12);
}

struct MapCase {
  const char* name;
  const char* bytes;
  int32_t key;
  // Where the found value starts, or kNotFound.
  int offset;
};

TEST(CborReaderTest, FindByIntKeyWalk) {
  // The walk reads key, value, key, value and compares only keys: in A2 01 02 02 03 the value 02
  // at 2 is passed over, and key 2 at 3 gives its value at 4. Negative keys use major 1, so 3A 7F
  // FF FF FF is -1 - 0x7FFFFFFF = INT32_MIN, and keys outside int32 never match. A value running
  // past the view, an eight-byte or reserved head, or a break ends the walk with no result. Pairs
  // that fit before the end of a short or unclosed map are still found.
  const MapCase cases[] = {
      {"value equal to the key is skipped", "A2 01 02 02 03", 2, 4},
      {"definite string content is skipped", "A2 01 42 02 02 02 03", 2, 6},
      {"indefinite array value", "A2 01 9F 01 02 FF 02 03", 2, 7},
      {"indefinite string value", "A2 01 5F 41 02 FF 02 03", 2, 7},
      {"indefinite map", "BF 01 02 03 04 FF 05 06", 3, 4},
      {"indefinite map stops at its break", "BF 01 02 03 04 FF 05 06", 5, kNotFound},
      {"tagged map", "D9 01 00 A1 01 02", 1, 5},
      {"key 24", "A1 18 18 07", 24, 3},
      {"INT32_MIN", "A1 3A 7F FF FF FF 00", INT32_MIN, 6},
      {"INT32_MAX", "A1 1A 7F FF FF FF 00", INT32_MAX, 6},
      {"2^32 - 1 is not -1", "A1 1A FF FF FF FF 00", -1, kNotFound},
      {"-2^32 is not -1", "A1 3A FF FF FF FF 00", -1, kNotFound},
      {"0x1F is no key", "A1 1F 00", 31, kNotFound},
      {"not a map", "82 01 02", 1, kNotFound},
      {"empty map looks no further", "A0 01 02", 1, kNotFound},
      {"empty view", "", 1, kNotFound},
      // Hostile or cut short.
      {"string past the view hides later keys", "A2 01 59 FF FF 02 03", 2, kNotFound},
      {"a value past the view is not found", "A2 01 59 FF FF 02 03", 1, kNotFound},
      {"value missing", "A1 01", 1, kNotFound},
      {"nested value cut short", "A1 01 82 01", 1, kNotFound},
      {"a pair that fits in a short map", "A3 01 02", 1, 2},
      {"no break: pairs before the end", "BF 01 02", 1, 2},
      {"a break is no value", "BF 01 FF", 1, kNotFound},
      {"break in a definite map ends the walk", "A2 01 02 FF 03 04", 3, kNotFound},
      {"no break: nothing after the end", "BF 01 02", 3, kNotFound},
      {"huge pair count", "BA FF FF FF FF 01 02", 1, 6},
      {"huge pair count, missing key", "BA FF FF FF FF 01 02", 3, kNotFound},
      {"eight-byte value ends the walk", "A2 01 1B 00 00 00 00 00 00 00 01 02 03", 2, kNotFound},
      {"eight-byte key ends the walk", "A2 1B 00 00 00 00 00 00 00 01 02 01 03", 1, kNotFound},
      // 4 GiB - 6 from offset 2 would wrap a 32-bit offset back onto the key: a loop.
      {"length that would wrap the offset", "BF 01 5A FF FF FF FA 02 03 FF", 2, kNotFound},
      {"reserved head ends the walk", "A2 01 1D 02 03", 2, kNotFound},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = Hex(c.bytes);
    EXPECT_EQ(OffsetIn(bytes, FindByIntKey(ViewOf(bytes), c.key)), c.offset);
  }
}

TEST(CborReaderTest, FindByTextKeyWalk) {
  // In A2 61 78 61 79 61 79 01 the key "x" (61 78 at 1) gives the value "y" at 3. That "y" is a
  // value, so it is passed over, and key "y" at 5 gives 01 at 7.
  const struct {
    const char* name;
    const char* bytes;
    const char* key;
    int offset;
  } cases[] = {
      {"value equal to the key is skipped", "A2 61 78 61 79 61 79 01", "y", 7},
      {"value after the key's text", "A2 61 78 61 79 61 79 01", "x", 3},
      {"integer keys are passed over", "A2 01 61 61 61 61 02", "a", 6},
      {"key text past the view", "A1 65 61 62", "ab", kNotFound},
      {"not a map", "81 61 61", "a", kNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = Hex(c.bytes);
    EXPECT_EQ(OffsetIn(bytes, FindByTextKey(ViewOf(bytes), c.key)), c.offset);
  }
}

// The batched lookups must find exactly what one lookup per key finds, hostile maps included:
// the first of duplicate keys, container keys taken as values, walks that end early.
TEST(CborReaderTest, BatchedLookupsAgreeWithSingleLookups) {
  const char* const maps[] = {
      "A2 01 02 02 03",
      "A3 01 02 01 03 02 04",     // duplicate key: the first wins
      "A3 82 01 02 01 05 02 06",  // an array key is taken as a value
      "A2 A1 01 02 01 03 04",     // a map key likewise
      "A2 01 9F 01 02 FF 02 03",  // indefinite array value
      "BF 01 02 03 04 FF 05 06",  // indefinite map ends at its break
      "D9 01 00 A1 01 02",        // tagged map
      "A2 01 59 FF FF 02 03",     // string past the view
      "A1 01 82 01",              // nested value cut short
      "A2 01 1D 02 03",           // reserved head
      "BA FF FF FF FF 01 02",     // huge pair count
      "A2 01 1B 00 00 00 00 00 00 00 01 02 03",
      "A3 20 01 37 02 18 18 03",              // -1, -24, 24
      "A4 61 61 01 61 62 02 61 61 03 60 04",  // "a", "b", "a" again, ""
      "A3 63 61 6C 67 26 64 74 79 70 65 6A 70 75 62 6C 69 63 2D 6B 65 79 01 02",
      "A2 61 78 61 79 61 79 01",
      // Whether a value fits is judged by the walk that found it: these end at or inside one.
      "BF 01 02",           // no break, the value ends with the view
      "BF 01 FF",           // a break is no value
      "A2 01 82 01 02 1D",  // a whole value, then an unreadable key
      "A2 01 82 01",        // a value cut short
      "A1 01 5F 41 02 FF",  // an indefinite string value
      "A2 01 9F 01",        // an indefinite array without its break
      "A1 01",              // no value at all
      // An array key shifts the pairs: key 5 ends the map and its value lies after it.
      "A2 82 01 02 0A 0B 05 07",
      "A2 82 01 02 0A 0B 05 82 01",
      "A1 65 61 62",
      "82 01 02",
      "A0",
      "",
  };
  // The 52 keys run from -25 to 26. They cover the one-byte negatives -24 to -1 (20 to 37) and the
  // small positives 0 to 23. On both sides they also reach the first keys that need a one-byte
  // argument: -25 (38 18) and 24 to 26 (18 18 upward).
  constexpr int32_t kFirstKey = -25;
  // "a" is requested twice, so a batch must answer a repeated request just as two single lookups
  // would.
  const std::vector<std::string_view> textKeys = {"a", "b", "", "x", "y", "ab", "alg", "type", "a"};
  for (const char* map : maps) {
    SCOPED_TRACE(map);
    const std::vector<uint8_t> bytes = Hex(map);
    const CborView view = ViewOf(bytes);

    std::vector<CborView> found(52);
    // found[i] receives the answer for key kFirstKey + i; a key that is absent must come back as
    // the same empty view a single lookup gives.
    FindIntKeys(view, kFirstKey, found);
    for (size_t i = 0; i < found.size(); ++i) {
      const int32_t key = kFirstKey + static_cast<int32_t>(i);
      SCOPED_TRACE(key);
      const CborView single = FindByIntKey(view, key);
      // Comparing both start and length makes the check exact for found views and empty ones
      // alike.
      EXPECT_EQ(found[i].start, single.start);
      EXPECT_EQ(found[i].length, single.length);
    }

    std::vector<CborView> texts(textKeys.size());
    // texts[i] answers textKeys[i], one slot per requested key, duplicates included.
    FindTextKeys(view, textKeys, texts);
    for (size_t i = 0; i < textKeys.size(); ++i) {
      SCOPED_TRACE(textKeys[i]);
      const CborView single =
          FindByTextKey(view, textKeys[i].data(), static_cast<uint32_t>(textKeys[i].size()));
      EXPECT_EQ(texts[i].start, single.start);
      EXPECT_EQ(texts[i].length, single.length);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Arrays

TEST(CborReaderTest, ElementAt) {
  // In 83 01 82 02 03 04 09, element 0 is at 1 and the nested 82 02 03 is skipped whole (2 to 4),
  // so element 2 starts at 5; the trailing 09 lies outside the array. A tag and its item count as
  // one element. An index at or past the count, or an indefinite array's break, finds nothing.
  // Elements that fit before the end of a short array are still found.
  const struct {
    const char* name;
    const char* bytes;
    uint32_t index;
    int offset;
  } cases[] = {
      {"first, right after the head", "83 01 82 02 03 04 09", 0, 1},
      {"after a nested array", "83 01 82 02 03 04 09", 2, 5},
      {"second", "83 01 82 02 03 04 09", 1, 2},
      {"index equal to the count", "83 01 82 02 03 04 09", 3, kNotFound},
      {"indefinite", "9F 01 82 02 03 04 FF 09", 2, 5},
      {"indefinite ends at its break", "9F 01 82 02 03 04 FF 09", 3, kNotFound},
      {"tagged element counts once", "82 D8 18 41 AA 07", 1, 5},
      {"array short of its count", "83 01 02", 2, kNotFound},
      {"last element that is there", "83 01 02", 1, 2},
      {"not an array", "A1 01 02", 0, kNotFound},
      {"empty array", "80 01", 0, kNotFound},
      {"head only", "81", 0, kNotFound},
      {"a break is no element", "9F FF", 0, kNotFound},
      {"first element past the view", "81 19 01", 0, kNotFound},
      {"element with eight-byte head", "82 01 1B 00 00 00 00 00 00 00 01", 1, kNotFound},
      {"walk meets eight-byte head", "83 1B 00 00 00 00 00 00 00 01 02 03", 1, kNotFound},
      {"huge index", "83 01 02 03", 0xFFFFFFFF, kNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = Hex(c.bytes);
    EXPECT_EQ(OffsetIn(bytes, ElementAt(ViewOf(bytes), c.index)), c.offset);
  }
}

// ---------------------------------------------------------------------------------------------
// Getters

TEST(CborReaderTest, GetCount) {
  // Arrays give their elements and maps their pairs (A5 holds 5 pairs in 10 items), strings give
  // bytes, and a tag is looked through. Indefinite containers and strings give IndefiniteCount,
  // while scalars and empty input give 0. A count comes only with an item that fits: 83 01
  // declares 3 but holds 1, so it reads 0.
  const struct {
    const char* bytes;
    uint32_t count;
  } cases[] = {
      {"85 01 02 03 04 05", 5},
      {"A5 01 01 02 02 03 03 04 04 05 05", 5},
      {"44 01 02 03 04", 4},
      {"D8 18 43 01 02 03", 3},
      {"60", 0},
      {"9F FF", IndefiniteCount},
      {"BF FF", IndefiniteCount},
      {"5F FF", IndefiniteCount},
      {"7F 60 FF", IndefiniteCount},
      {"01", 0},
      {"F6", 0},
      {"", 0},
      // A count the bytes cannot hold is no count.
      {"83 01", 0},
      {"45 01", 0},
      {"9F 01", 0},
      {"9A FF FF FF FF 00", 0},
      {"9A FF FF FF FF FF", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::vector<uint8_t> bytes = Hex(c.bytes);
    EXPECT_EQ(GetCount(ViewOf(bytes)), c.count);
  }
}

TEST(CborReaderTest, GetUnsigned) {
  // Only major 0 with an argument of up to four bytes reads, with a tag looked through; a negative
  // (20), an eight-byte argument, a cut head, 1F, a string and a simple value all fail.
  const struct {
    const char* bytes;
    bool ok;
    uint32_t value;
  } cases[] = {
      {"1A 00 01 00 00", true, 65536},
      {"00", true, 0},
      {"17", true, 23},
      {"18 18", true, 24},
      {"1A FF FF FF FF", true, 0xFFFFFFFF},
      {"C1 1A 51 4B 67 B0", true, 1363896240},
      {"20", false, 0},
      {"1B 00 00 00 00 00 00 00 01", false, 0},
      {"19 01", false, 0},
      {"1F", false, 0},
      {"40", false, 0},
      {"F5", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::vector<uint8_t> bytes = Hex(c.bytes);
    // The sentinel shows that a failed read leaves the output as it was.
    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(GetUnsigned(ViewOf(bytes), &value), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : 0xDEADBEEF);
  }
}

TEST(CborReaderTest, GetByteString) {
  const struct {
    const char* bytes;
    bool ok;
    // Counted from the first byte: in D8 18 43 01 02 03 the tag head takes 2 bytes and the string
    // head 1, so the content starts at 3.
    uint32_t contentOffset;
    uint32_t length;
  } cases[] = {
      {"43 AA BB CC", true, 1, 3},
      {"40", true, 1, 0},
      {"D8 18 43 01 02 03", true, 3, 3},
      {"5F 41 01 FF", false, 0, 0},
      {"44 01 02", false, 0, 0},
      {"5A FF FF FF FF 00", false, 0, 0},
      {"5B 00 00 00 00 00 00 00 01 00", false, 0, 0},
      {"63 61 62 63", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::vector<uint8_t> bytes = Hex(c.bytes);
    // content starts at a local sentinel so a failed call can be seen to leave the pointer alone;
    // on success it must point into bytes itself.
    const uint8_t untouched = 0;
    const uint8_t* content = &untouched;
    uint32_t length = 0xDEADBEEF;
    EXPECT_EQ(GetByteString(ViewOf(bytes), &content, &length), c.ok);
    if (c.ok) {
      EXPECT_EQ(content, bytes.data() + c.contentOffset);
      EXPECT_EQ(length, c.length);
    } else {
      EXPECT_EQ(content, &untouched);
      EXPECT_EQ(length, 0xDEADBEEF);
    }
  }
}

TEST(CborReaderTest, GetTextStringGivesRawBytes) {
  // The bytes come back as they are, invalid UTF-8 and an embedded NUL included (63 FF 00 FE). An
  // indefinite string, cut-short text and a byte string all fail and leave the string as it was.
  const struct {
    const char* bytes;
    bool ok;
    std::string text;
  } cases[] = {
      {"64 49 45 54 46", true, "IETF"},
      {"62 C3 BC", true, "\xC3\xBC"},
      {"63 FF 00 FE", true, std::string("\xFF\x00\xFE", 3)},
      {"60", true, ""},
      {"7F 61 61 FF", false, ""},
      {"65 61", false, ""},
      {"43 01 02 03", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::vector<uint8_t> bytes = Hex(c.bytes);
    std::string text = "untouched";
    EXPECT_EQ(GetTextString(ViewOf(bytes), &text), c.ok);
    EXPECT_EQ(text, c.ok ? c.text : "untouched");
  }
}

TEST(CborReaderTest, GetSimpleValueIsTheAdditionalInformation) {
  // F8 20 gives 24, the head's info rather than its argument 0x20, and A1 01 02 gives the map's
  // info 1.
  const struct {
    const char* bytes;
    uint8_t value;
  } cases[] = {
      {"F5", 21},    {"F4", 20}, {"F6", 22},
      {"F7", 23},    {"", 22},   {"F8", 22},  // cut short: null
      {"F8 20", 24}, {"01", 1},  {"A1 01 02", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::vector<uint8_t> bytes = Hex(c.bytes);
    EXPECT_EQ(GetSimpleValue(ViewOf(bytes)), c.value);
  }
}

// ---------------------------------------------------------------------------------------------
// Hostile shapes

TEST(CborReaderTest, DeepNestingIsWalkedWithoutRecursion) {
  constexpr size_t kDepth = 10000;
  // 10000 bytes of 81 nest 10000 one-element arrays; the closing 01 below makes the whole item
  // 10001 bytes.
  const std::vector<uint8_t> arrays = Repeat({0x81}, kDepth);  // [[[[...

  const std::vector<uint8_t> closed = Concat({arrays, Hex("01")});
  EXPECT_EQ(ItemSize(ViewOf(closed)), kDepth + 1);
  // Without the closing 01 the innermost array never gets its element, so nothing fits.
  EXPECT_EQ(ItemSize(ViewOf(arrays)), 0u);

  const std::vector<uint8_t> pair = Concat({Hex("82"), closed, Hex("07")});
  // 82 is followed by the 10001-byte nested item at 1, which puts element 1 at 1 + 10001 = 10002.
  EXPECT_EQ(OffsetIn(pair, ElementAt(ViewOf(pair), 1)), static_cast<int>(kDepth + 2));

  const std::vector<uint8_t> map = Concat({Hex("A2 01"), closed, Hex("02 07")});
  EXPECT_EQ(OffsetIn(map, FindByIntKey(ViewOf(map), 1)), 2);
  // A2 01 takes bytes 0 and 1, so key 1's value is at 2; key 02 follows the 10001-byte value at
  // 10003, and its value is at 10004.
  EXPECT_EQ(OffsetIn(map, FindByIntKey(ViewOf(map), 2)), static_cast<int>(kDepth + 4));
  // Key 3 is absent, and the walk has to pass the deep value to learn that.
  EXPECT_EQ(OffsetIn(map, FindByIntKey(ViewOf(map), 3)), kNotFound);

  const std::vector<uint8_t> open = Repeat({0x9F}, kDepth);
  EXPECT_EQ(ItemSize(ViewOf(open)), 0u);
  const std::vector<uint8_t> broken = Concat({open, Repeat({0xFF}, kDepth)});
  // 10000 opens closed by 10000 breaks measure 20000 bytes.
  EXPECT_EQ(ItemSize(ViewOf(broken)), 2 * kDepth);

  // A1 01 repeated nests one-pair maps under key 1; the final 00 closes the innermost, giving 2 *
  // 10000 + 1 bytes, and key 1 of the outer map has its value at 2.
  const std::vector<uint8_t> maps = Concat({Repeat({0xA1, 0x01}, kDepth), Hex("00")});
  EXPECT_EQ(ItemSize(ViewOf(maps)), 2 * kDepth + 1);
  EXPECT_EQ(OffsetIn(maps, FindByIntKey(ViewOf(maps), 1)), 2);
}

// 64 KiB of each pattern: every operation must finish (the CTest timeout catches a walk that
// does not advance or goes quadratic) and find nothing, since nothing in them closes.
TEST(CborReaderTest, LargeHostileInputsEnd) {
  // size is the expected ItemSize and count the expected GetCount for the whole run. A lone FF
  // measures 1, and C1 C1 measures 2, the same two-byte head DecodeHeader reports for C1 C1 01. 9F
  // FF is an empty indefinite array of 2 bytes.
  const struct {
    std::vector<uint8_t> unit;
    uint32_t size;
    uint32_t count;
  } cases[] = {
      {{0x9F}, 0, 0},
      {{0xBF}, 0, 0},
      {{0x81}, 0, 0},
      {{0x5F}, 0, 0},
      {{0xFF}, 1, 0},
      {{0xC1}, 2, 0},  // a tag on a tag
      {{0xA1, 0x01}, 0, 0},
      {{0xBF, 0x01}, 0, 0},
      {{0x5F, 0x40}, 0, 0},
      {{0x1B}, 0, 0},
      {{0x9F, 0xFF}, 2, IndefiniteCount},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit[0]);
    // (1 << 16) / unit.size() copies: 65536 one-byte units or 32768 two-byte units, so each run is
    // 64 KiB.
    const std::vector<uint8_t> repeated = Repeat(c.unit, (1u << 16) / c.unit.size());
    const std::vector<uint8_t> bytes(repeated.begin(), repeated.end());
    const CborView view = ViewOf(bytes);
    EXPECT_EQ(ItemSize(view), c.size);
    EXPECT_EQ(GetCount(view), c.count);
    EXPECT_TRUE(FindByIntKey(view, 1).empty());
    EXPECT_TRUE(FindByTextKey(view, "a").empty());
    EXPECT_TRUE(ElementAt(view, 1).empty());
    // Both a near index and one far past any count the bytes could hold must come back empty.
    EXPECT_TRUE(ElementAt(view, 100000).empty());
  }
}

// Every initial byte followed by a few patterns, each cut at every length, in exactly sized
// buffers: nothing reads past the view (AddressSanitizer) and every answer lies inside it.
TEST(CborReaderTest, ShortInputsStayInsideTheView) {
  // Each of the 256 first bytes is followed by each tail cut at 0 to 9 bytes: 256 * 6 * 10 = 15360
  // views.
  const std::vector<uint8_t> tails[] = {
      Hex("00 00 00 00 00 00 00 00 00"), Hex("FF FF FF FF FF FF FF FF FF"),
      Hex("18 18 18 18 18 18 18 18 18"), Hex("9F 9F 9F 9F 9F 9F 9F 9F 9F"),
      Hex("01 02 03 04 05 06 07 08 09"), Hex("61 61 01 C1 41 00 FF 7F FF"),
  };
  for (int first = 0; first < 256; ++first) {
    for (const auto& tail : tails) {
      for (size_t cut = 0; cut <= tail.size(); ++cut) {
        std::vector<uint8_t> source = {static_cast<uint8_t>(first)};
        source.insert(source.end(), tail.begin(), tail.begin() + static_cast<long>(cut));
        const std::vector<uint8_t> bytes(source.begin(), source.end());
        const CborView view = ViewOf(bytes);
        SCOPED_TRACE("first byte " + std::to_string(first) + ", cut " + std::to_string(cut));

        const CborHeader h = DecodeHeader(view);
        // A head never claims more bytes than the view holds, even when cut short.
        EXPECT_LE(h.headerLength, bytes.size());
        EXPECT_LE(ItemSize(view), bytes.size());
        // OffsetIn's own checks do the work here: each found view must start inside bytes and end
        // at its end.
        for (int32_t key : {0, 1, -1, 24}) OffsetIn(bytes, FindByIntKey(view, key));
        OffsetIn(bytes, FindByTextKey(view, "a"));
        OffsetIn(bytes, FindByTextKey(view, ""));
        for (uint32_t index : {0u, 1u, 2u}) OffsetIn(bytes, ElementAt(view, index));
        const uint8_t* content = nullptr;
        uint32_t length = 0;
        if (GetByteString(view, &content, &length)) {
          // The content a byte-string read points at must end within the buffer.
          EXPECT_LE(content + length, bytes.data() + bytes.size());
        }
        std::string text;
        if (GetTextString(view, &text)) {
          EXPECT_LE(text.size(), bytes.size());
        }
        const uint32_t count = GetCount(view);
        // A real count cannot exceed the bytes, since a count only comes with an item that fits;
        // IndefiniteCount is the one exception.
        EXPECT_TRUE(count <= bytes.size() || count == IndefiniteCount);
      }
    }
  }
}

}  // namespace
}  // namespace tolvane::cbor
