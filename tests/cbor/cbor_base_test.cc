/*
 * Checks CborBase, an item with a major type, additional information and an optional tag. Encode
 * writes the tag head and then the item byte, each only if it fits in the remaining capacity, and
 * returns the count written. The Null accessors all return the shared NullItem.
 */
#include "cbor/cbor_base.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace tolvane::cbor {
namespace {

TEST(CborBaseTest, NullItemEncodesAsF6WhenAByteFits) {
  std::array<uint8_t, 2> buffer = {0xEE, 0xEE};
  // Capacity 1 takes only the F6 byte; the 0xEE sentinel after it stays.
  EXPECT_EQ(NullItem.Encode(buffer.data(), 1), 1u);
  EXPECT_EQ(buffer[0], 0xF6);
  EXPECT_EQ(buffer[1], 0xEE);

  buffer[0] = 0xEE;
  EXPECT_EQ(NullItem.Encode(buffer.data(), 0), 0u);
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_EQ(NullItem.Encode(nullptr, 8), 0u);
}

TEST(CborBaseTest, TaggedItemWritesTagHeadFirst) {
  // Tag 24 needs a one-byte argument, so its head is D8 18, and the item adds F6: 3 bytes in all.
  const CborBase tagged(7, 22, 24);
  std::array<uint8_t, 3> buffer{};
  EXPECT_EQ(tagged.Encode(buffer.data(), 3), 3u);
  EXPECT_EQ(buffer, (std::array<uint8_t, 3>{0xD8, 0x18, 0xF6}));

  // The tag head fits, the item byte does not: the tag stays.
  buffer = {};
  EXPECT_EQ(tagged.Encode(buffer.data(), 2), 2u);
  EXPECT_EQ(buffer, (std::array<uint8_t, 3>{0xD8, 0x18, 0x00}));

  // No room for the tag head: only the item byte.
  EXPECT_EQ(tagged.Encode(buffer.data(), 1), 1u);
  EXPECT_EQ(buffer[0], 0xF6);
}

TEST(CborBaseTest, AccessorsLeadToTheNullItem) {
  const CborBase item(0, 1, CborBase::kNoTag);
  EXPECT_EQ(&item.Null1(), &NullItem);
  EXPECT_EQ(&item.Null2(), &NullItem);
  EXPECT_EQ(&item.Null3(), &NullItem);
  EXPECT_EQ(item.Query1(), 0);
  EXPECT_EQ(item.Query2(), 0);
  EXPECT_EQ(NullItem.majorType(), 7);
  EXPECT_EQ(NullItem.additionalInfo(), 22);
  EXPECT_EQ(NullItem.tag(), CborBase::kNoTag);
}

TEST(CborBaseTest, PrintShowsTheTagWhenThereIsOne) {
  ::testing::internal::CaptureStdout();
  NullItem.Print();
  CborBase(7, 22, 1).Print();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "null\r\n(1) null\r\n");
}

}  // namespace
}  // namespace tolvane::cbor
