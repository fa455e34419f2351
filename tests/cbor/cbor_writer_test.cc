/*
 * Checks that CborWriter encodes CBOR items into a fixed, caller-supplied buffer: heads in their
 * shortest form, unsigned and negative integers, byte and text strings, and array and map headers.
 * Each test builds a writer over a local array, issues writes in order, and compares written(),
 * the bytes used so far, with bytes from Hex. Each write returns the count of bytes it added, or
 * zero when it refuses. The tests rely on that count, on used(), and on a refused write leaving
 * both the buffer and used() as they were.
 */
#include "cbor/cbor_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cbor/cbor_test_bytes.h"

namespace tolvane::cbor {
namespace {

using testing::Hex;

// One head to encode: the major type, which goes into the top three bits of the first byte, its
// argument, and the expected bytes as hex for Hex.
struct HeadCase {
  uint8_t major;
  uint32_t argument;
  const char* expected;
};

// The argument decides the head size: 0 to 23 fits in the first byte, up to 255 adds one byte
// after 0x18, up to 65535 adds two after 0x19, and larger values add four after 0x1A. Major 5 with
// 1000 gives 0xA0 | 0x19 = B9, then 03 E8.
TEST(CborWriterTest, HeadsTakeTheShortestForm) {
  const HeadCase cases[] = {
      {0, 0, "00"},
      {0, 23, "17"},
      {0, 24, "18 18"},
      {0, 255, "18 FF"},
      {0, 256, "19 01 00"},
      {0, 65535, "19 FF FF"},
      {0, 65536, "1A 00 01 00 00"},
      {0, 0xFFFFFFFF, "1A FF FF FF FF"},
      {2, 255, "58 FF"},
      {2, 256, "59 01 00"},
      {4, 3, "83"},
      {5, 1000, "B9 03 E8"},
      {7, 22, "F6"},
  };
  for (const HeadCase& c : cases) {
    SCOPED_TRACE(c.expected);
    // Eight bytes hold the longest head here, which is five bytes.
    std::array<uint8_t, 8> buffer{};
    CborWriter writer(buffer);
    const std::vector<uint8_t> expected = Hex(c.expected);
    EXPECT_EQ(writer.WriteHead(c.major, c.argument), expected.size());
    // HeadSize depends on the argument alone, so it must match what WriteHead wrote whatever the
    // major type.
    EXPECT_EQ(HeadSize(c.argument), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(writer.written().begin(), writer.written().end()), expected);
  }
}

// A major type needs three bits, so 8 cannot be encoded; the write returns zero and used() stays
// zero.
TEST(CborWriterTest, RefusesMajorTypeAboveSeven) {
  std::array<uint8_t, 4> buffer{};
  CborWriter writer(buffer);
  EXPECT_EQ(writer.WriteHead(8, 1), 0u);
  EXPECT_EQ(writer.used(), 0u);
}

// RFC 8949 Appendix A vectors the writer can produce.
TEST(CborWriterTest, ProducesRfc8949Vectors) {
  // Each case pairs expected hex with a builder run on a fresh writer; the [&] lambda reads
  // bytes4, which outlives the cases array.
  struct Case {
    const char* expected;
    std::function<void(CborWriter&)> build;
  };
  const std::vector<uint8_t> bytes4 = {1, 2, 3, 4};
  const Case cases[] = {
      {"0A", [](CborWriter& w) { w.WriteUnsigned(10); }},
      {"18 64", [](CborWriter& w) { w.WriteUnsigned(100); }},
      {"1A 00 0F 42 40", [](CborWriter& w) { w.WriteUnsigned(1000000); }},
      {"20", [](CborWriter& w) { w.WriteNegative(-1); }},
      {"29", [](CborWriter& w) { w.WriteNegative(-10); }},
      {"38 63", [](CborWriter& w) { w.WriteNegative(-100); }},
      {"39 03 E7", [](CborWriter& w) { w.WriteNegative(-1000); }},
      {"40", [](CborWriter& w) { w.WriteByteString(nullptr, 0); }},
      {"44 01 02 03 04", [&](CborWriter& w) { w.WriteByteString(bytes4); }},
      {"60", [](CborWriter& w) { w.WriteTextString(""); }},
      {"64 49 45 54 46", [](CborWriter& w) { w.WriteTextString("IETF"); }},
      {"62 C3 BC", [](CborWriter& w) { w.WriteTextString("\xC3\xBC"); }},
      {"80", [](CborWriter& w) { w.WriteArrayHeader(0); }},
      {"83 01 82 02 03 82 04 05",
       [](CborWriter& w) {
         // Nesting is written flat: a header states how many items follow, and each inner array
         // header counts as one of the outer three.
         w.WriteArrayHeader(3);
         w.WriteUnsigned(1);
         w.WriteArrayHeader(2);
         w.WriteUnsigned(2);
         w.WriteUnsigned(3);
         w.WriteArrayHeader(2);
         w.WriteUnsigned(4);
         w.WriteUnsigned(5);
       }},
      {"A2 61 61 01 61 62 82 02 03",
       [](CborWriter& w) {
         // A map header counts pairs, so 2 is followed by four items: key, value, key, value.
         w.WriteMapHeader(2);
         w.WriteTextString("a");
         w.WriteUnsigned(1);
         w.WriteTextString("b");
         w.WriteArrayHeader(2);
         w.WriteUnsigned(2);
         w.WriteUnsigned(3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::array<uint8_t, 32> buffer{};
    CborWriter writer(buffer);
    c.build(writer);
    EXPECT_EQ(std::vector<uint8_t>(writer.written().begin(), writer.written().end()),
              Hex(c.expected));
  }
}

// Major type 1 carries -1 - value: -1 gives 0 (20), -25 gives 24 and needs an extra byte (38 18),
// and -4294967296 gives 0xFFFFFFFF. Zero and positive values are not negative, and -4294967297
// would need 0x100000000, past 32 bits, so those three write nothing.
TEST(CborWriterTest, NegativeArgumentIsMinusOneMinusValue) {
  struct Case {
    int64_t value;
    const char* expected;  // empty: nothing written
  };
  const Case cases[] = {
      {-1, "20"}, {-7, "26"}, {-24, "37"},       {-25, "38 18"}, {-4294967296, "3A FF FF FF FF"},
      {0, ""},    {1, ""},    {-4294967297, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::array<uint8_t, 8> buffer{};
    CborWriter writer(buffer);
    const std::vector<uint8_t> expected = Hex(c.expected);
    EXPECT_EQ(writer.WriteNegative(c.value), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(writer.written().begin(), writer.written().end()), expected);
  }
}

// Every item is written whole or not at all: with one byte less room than it needs, the
// writer and the buffer stay as they were.
TEST(CborWriterTest, ItemsAreAllOrNothing) {
  const std::vector<uint8_t> bytes32(32, 0xAB);
  const std::string text300(300, 'x');
  struct Case {
    const char* name;
    uint32_t size;
    std::function<uint32_t(CborWriter&)> write;
  };
  // Sizes are head plus content: 32 bytes take 58 20 and then 32 (34), 300 characters take 79 01
  // 2C and then 300 (303), a count of 24 needs 98 18 (2), and a count of 256 needs B9 01 00 (3).
  const Case cases[] = {
      {"head 20", 1, [](CborWriter& w) { return w.WriteHead(0, 20); }},
      {"head 300", 3, [](CborWriter& w) { return w.WriteHead(0, 300); }},
      {"unsigned 65536", 5, [](CborWriter& w) { return w.WriteUnsigned(65536); }},
      {"negative -25", 2, [](CborWriter& w) { return w.WriteNegative(-25); }},
      {"32-byte string", 34, [&](CborWriter& w) { return w.WriteByteString(bytes32); }},
      {"300-char text", 303, [&](CborWriter& w) { return w.WriteTextString(text300); }},
      {"array of 24", 2, [](CborWriter& w) { return w.WriteArrayHeader(24); }},
      {"map of 256", 3, [](CborWriter& w) { return w.WriteMapHeader(256); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> buffer(c.size + 1, 0xEE);
    // One byte already used, so the room is exactly the size and then one less.
    CborWriter fits(buffer.data(), c.size + 1);
    fits.WriteUnsigned(0);
    EXPECT_EQ(c.write(fits), c.size);
    EXPECT_EQ(fits.used(), c.size + 1);

    std::fill(buffer.begin(), buffer.end(), 0xEE);
    CborWriter tight(buffer.data(), c.size);
    tight.WriteUnsigned(0);
    EXPECT_EQ(c.write(tight), 0u);
    EXPECT_EQ(tight.used(), 1u);
    // 0xEE marks bytes that were never touched, so a partial head or a partial copy of the content
    // would change one of them.
    EXPECT_TRUE(std::all_of(buffer.begin() + 1, buffer.end(), [](uint8_t b) { return b == 0xEE; }));
  }
}

// A null buffer refuses every write, even with a capacity given.
TEST(CborWriterTest, NullBufferReceivesNothing) {
  CborWriter writer(nullptr, 1024);
  const uint8_t bytes[] = {1, 2};
  EXPECT_EQ(writer.WriteHead(0, 1), 0u);
  EXPECT_EQ(writer.WriteUnsigned(1), 0u);
  EXPECT_EQ(writer.WriteNegative(-1), 0u);
  EXPECT_EQ(writer.WriteByteString(bytes, 2), 0u);
  EXPECT_EQ(writer.WriteTextString("ab"), 0u);
  EXPECT_EQ(writer.WriteArrayHeader(1), 0u);
  EXPECT_EQ(writer.WriteMapHeader(1), 0u);
  EXPECT_EQ(writer.used(), 0u);
}

// Null content is refused only when a length comes with it; nullptr with length 0 writes an empty
// byte string, as the RFC vectors show.
TEST(CborWriterTest, NullContentWithLengthIsRefused) {
  std::array<uint8_t, 8> buffer{};
  CborWriter writer(buffer);
  EXPECT_EQ(writer.WriteByteString(nullptr, 3), 0u);
  EXPECT_EQ(writer.WriteTextString(nullptr, 3), 0u);
  EXPECT_EQ(writer.used(), 0u);
}

// A builder that runs out of room loses the items that did not fit; later, smaller ones still go.
TEST(CborWriterTest, SmallerItemsStillFitAfterASkippedOne) {
  // With four bytes, the map header takes one and the 34-byte string cannot fit, so it is dropped
  // whole; 7 still takes the next byte, which gives A2 07.
  std::array<uint8_t, 4> buffer{};
  CborWriter writer(buffer);
  writer.WriteMapHeader(2);
  EXPECT_EQ(writer.WriteByteString(std::vector<uint8_t>(32, 1)), 0u);
  writer.WriteUnsigned(7);
  EXPECT_EQ(std::vector<uint8_t>(writer.written().begin(), writer.written().end()), Hex("A2 07"));
}

// The getKeyAgreement request: the command byte sits just before the writer's buffer.
TEST(CborWriterTest, GetKeyAgreementRequest) {
  // Writing from offset 1 keeps the command byte in place, so the whole request is used() + 1
  // bytes and sits in one contiguous array.
  std::array<uint8_t, 1 + 1024> request{};
  request[0] = 0x06;
  CborWriter writer(request.data() + 1, 1024);
  writer.WriteMapHeader(2);
  writer.WriteUnsigned(1);
  writer.WriteUnsigned(1);
  writer.WriteUnsigned(2);
  writer.WriteUnsigned(2);
  EXPECT_EQ(std::vector<uint8_t>(request.begin(), request.begin() + writer.used() + 1),
            Hex("06 A2 01 01 02 02"));
}

}  // namespace
}  // namespace tolvane::cbor
