/*
 * Tests DecodeConfigurationBlock, which scans a configuration block after its two header bytes for
 * items made of a tag byte, a length byte and that many value bytes, and names each known tag.
 * Each case decodes a block and renders the items through report::KeyInfoRows into a ReportList
 * with the Security Key info columns, then compares the snapshot rows. An item's first row holds
 * the tag, the length, the value hex, the caption and the first definition line. Each further
 * definition line gets its own row, which starts with a single space. The parameterized cases are
 * also laid out by hand from the typed items, so the decoder and the renderer must agree.
 */
#include "config/config_block_report.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "base/text.h"
#include "model/report_list.h"
#include "report/report_rows.h"

namespace tolvane::config {
namespace {

using Row = model::ReportList::Row;

// The five columns that rows are laid out in; a Row holds one string per column, in this order.
std::vector<model::ReportColumn> KeyInfoColumns() {
  return {{"Tag", 1}, {"Length", 1}, {"Value", 2}, {"Tag Definition", 2}, {"Value Definition", 5}};
}

// The first row of an item: tag and length as two hex digits, the value bytes as spaced hex, the
// tag's caption and the first line of its definition.
Row Item(const char* tag, const char* length, const char* value, const char* caption,
         const std::string& definition) {
  return {tag, length, value, caption, definition};
}

// A continuation row: a single space in the tag column, which UniformBlocksStayInside uses to tell
// these rows from item rows, and only the definition filled in.
Row More(const std::string& definition) {
  return {" ", "", "", "", definition};
}

// The two header bytes, then `items`; the rest of the block stays zero.
ConfigBlock BlockOf(std::initializer_list<uint8_t> items, size_t* length) {
  ConfigBlock block{};
  size_t at = 2;
  // The decoder does not require these values: the parameterized tests leave both header bytes
  // zero.
  block[0] = 0x5A;
  block[1] = 0xA5;
  for (uint8_t b : items) block[at++] = b;
  *length = at;
  return block;
}

// The rows of the decoded block, as the Security Key info list shows them.
std::vector<Row> Report(const ConfigBlock& block, size_t length) {
  model::ReportList list(model::kKeyInfoListId, KeyInfoColumns());
  // The decoder gets the data length, not the block size; the tests below show that bytes at or
  // past that length read as zero.
  report::KeyInfoRows(DecodeConfigurationBlock(block, length)).Into(list);
  return list.Snapshot();
}

// One parameterized case: its name becomes the test name, items are the bytes after the header,
// and rows are the expected report.
struct BlockCase {
  const char* name;
  std::vector<uint8_t> items;
  std::vector<Row> rows;
};

class DecodeConfigurationBlockTest : public testing::TestWithParam<BlockCase> {};

TEST_P(DecodeConfigurationBlockTest, Rows) {
  ConfigBlock block{};
  // The length counts the two header bytes plus the items, so {0x91, 0x00} gives 4.
  size_t length = 2;
  for (uint8_t b : GetParam().items) block[length++] = b;
  EXPECT_EQ(Report(block, length), GetParam().rows);
}

// The decoded items alone, each laid out as rows by hand here rather than by the renderer, give
// back exactly the case's rows.
TEST_P(DecodeConfigurationBlockTest, TypedItemsGiveTheSameRows) {
  ConfigBlock block{};
  size_t length = 2;
  for (uint8_t b : GetParam().items) block[length++] = b;
  // Decoding the same bytes here checks the typed items without going through KeyInfoRows.
  const std::vector<model::ConfigurationItem> items = DecodeConfigurationBlock(block, length);

  std::vector<Row> shown;
  for (const model::ConfigurationItem& item : items) {
    // Tag and length are printed as two uppercase hex digits and the value through HexUpperSpaced,
    // which the expected rows show as "03 05 " with a trailing space, or as empty for no bytes. An
    // item with no definition lines gets an empty last column.
    shown.push_back({base::Format("%02X", item.tag), base::Format("%02X", item.length),
                     base::HexUpperSpaced(item.value), item.name,
                     item.decoded.empty() ? "" : item.decoded.front()});
    // Each line after the first becomes a continuation row, in order.
    for (size_t line = 1; line < item.decoded.size(); ++line) {
      shown.push_back(More(item.decoded[line]));
    }
  }
  EXPECT_EQ(shown, GetParam().rows);
}

// Google Test uses the returned text as the test name suffix, so each case name must be unique and
// made only of letters, digits and underscores.
std::string CaseName(const testing::TestParamInfo<BlockCase>& param) {
  return param.param.name;
}

// Continuation lines shared by the known EA pairs (tag 89) and by LED off (tag 93, value 00).
const char kAfterReset[] = "    After reset, it will set to false.";
const char kEvery3Seconds[] =
    "    Every 3 second LED turns on to indicate the security key is inserted.";

// Per-tag cases. Tags 84 and 92 print three value bytes as hex numbers joined by dots, so 0F 1A FF
// gives F.1A.FF; with two bytes the first one splits into its nibbles, so 12 05 gives 1.2.5. Tag
// 87 takes the maximum PIN length from its sixth value byte and the minimum from its seventh, read
// unsigned, so C8 gives 200. Tag 82 stops at a zero byte, puts U+FFFD in place of invalid UTF-8
// and shows control characters, C1 ones such as C2 9B included, as \xNN. Unlisted values show
// unknown.
INSTANTIATE_TEST_SUITE_P(
    Tags, DecodeConfigurationBlockTest,
    testing::Values(
        // 81: two bytes are primary model, product; otherwise secondary, primary, product.
        BlockCase{"ProductByTwoBytes",
                  {0x81, 0x02, 0x03, 0x05},
                  {Item("81", "02", "03 05 ", "Product name", "Tolvane K30 | TK-A04 ")}},
        BlockCase{
            "ProductByThreeBytes",
            {0x81, 0x03, 0x02, 0x03, 0x05},
            {Item("81", "03", "02 03 05 ", "Product name", "Tolvane K30 | TK-A04 | TK-B03 ")}},
        BlockCase{
            "ProductLastCodes",
            {0x81, 0x03, 0x0B, 0x10, 0x09},
            {Item("81", "03", "0B 10 09 ", "Product name", "Tolvane Card NFC | TK-A17 | TK-B12 ")}},
        BlockCase{"ProductUnknownCodes",
                  {0x81, 0x03, 0x0C, 0x11, 0x0A},
                  {Item("81", "03", "0C 11 0A ", "Product name", "unknown | unknown | unknown ")}},
        // Length 1 takes the three-byte reading; v[1] and v[2] come from the zeros after it.
        BlockCase{"ProductOneByte",
                  {0x81, 0x01, 0x02},
                  {Item("81", "01", "02 ", "Product name", "Tolvane K10 | TK-A01 | TK-B03 ")}},
        BlockCase{"Serial",
                  {0x82, 0x06, 'T', 'K', '1', '2', '3', '4'},
                  {Item("82", "06", "54 4B 31 32 33 34 ", "Serial number", "TK1234")}},
        BlockCase{"SerialStopsAtZero",
                  {0x82, 0x04, 'A', 'B', 0x00, 'C'},
                  {Item("82", "04", "41 42 00 43 ", "Serial number", "AB")}},
        BlockCase{"SerialInvalidUtf8",
                  {0x82, 0x03, 'A', 0xFF, 'B'},
                  {Item("82", "03", "41 FF 42 ", "Serial number",
                        "A\xEF\xBF\xBD"
                        "B")}},
        // ESC [ 2 J clears the screen, and a line break would forge a row of its own.
        BlockCase{
            "SerialControlCharactersEscaped",
            {0x82, 0x07, 0x1B, '[', '2', 'J', '\n', 0xC2, 0x9B},
            {Item("82", "07", "1B 5B 32 4A 0A C2 9B ", "Serial number", "\\x1b[2J\\x0a\\x9b")}},
        // The serial is its value bytes only, not the item after it.
        BlockCase{"SerialEndsWithItsLength",
                  {0x82, 0x02, 'A', 'B', 0x91, 0x00},
                  {Item("82", "02", "41 42 ", "Serial number", "AB"),
                   Item("91", "00", "", "Client PIN", "")}},
        BlockCase{
            "CustomerStandard",
            {0x83, 0x02, 0x01, 0x00},
            {Item("83", "02", "01 00 ", "Customization information", "Tolvane standard edition ")}},
        BlockCase{"CustomerSparseCode",
                  {0x83, 0x02, 0x00, 0x07},
                  {Item("83", "02", "00 07 ", "Customization information", "Customer edition G ")}},
        BlockCase{"CustomerUnknown",
                  {0x83, 0x02, 0x00, 0x04},
                  {Item("83", "02", "00 04 ", "Customization information", "unknown ")}},
        BlockCase{"CosVersionThreeBytes",
                  {0x84, 0x03, 0x01, 0x02, 0x03},
                  {Item("84", "03", "01 02 03 ", "COS version", "1.2.3")}},
        BlockCase{"CosVersionPacked",
                  {0x84, 0x02, 0x12, 0x05},
                  {Item("84", "02", "12 05 ", "COS version", "1.2.5")}},
        BlockCase{"BuildVersionHexDigits",
                  {0x92, 0x03, 0x0F, 0x1A, 0xFF},
                  {Item("92", "03", "0F 1A FF ", "Build version", "F.1A.FF")}},
        BlockCase{"BuildVersionPackedFrom0x10",
                  {0x92, 0x02, 0x10, 0xAB},
                  {Item("92", "02", "10 AB ", "Build version", "1.0.AB")}},
        BlockCase{"Production",
                  {0x85, 0x07, 0x20, 0x24, 0x05, 0x17, 0x10, 0x30, 0x45},
                  {Item("85", "07", "20 24 05 17 10 30 45 ", "Production information",
                        "2024-05-17 10:30:45")}},
        BlockCase{"ProtocolsFirst",
                  {0x86, 0x01, 0x70},
                  {Item("86", "01", "70 ", "Device protocol information", "KB+FIDO+CCID(0x70)")}},
        BlockCase{"ProtocolsWbf",
                  {0x86, 0x01, 0xE0},
                  {Item("86", "01", "E0 ", "Device protocol information", "FIDO+CCID+WBF(0xE0)")}},
        BlockCase{"ProtocolsLast",
                  {0x86, 0x01, 0xC0},
                  {Item("86", "01", "C0 ", "Device protocol information", "CCID+WBF(0xC0)")}},
        BlockCase{"ProtocolsUnknown",
                  {0x86, 0x01, 0x21},
                  {Item("86", "01", "21 ", "Device protocol information", "unknown")}},
        BlockCase{
            "PinComplexity",
            {0x87, 0x07, 0x00, 0x01, 0x00, 0x01, 0x00, 0x10, 0x04},
            {Item("87", "07", "00 01 00 01 00 10 04 ", "PIN complexity", "Minimum PIN length: 4"),
             More("Maximum PIN length: 16"), More("Minimum 1 Lowercase alphabet: not required"),
             More("Minimum 1 Uppercase alphabet: required"),
             More("Minimum 1 Special character: not required"),
             More("Minimum 1 numeric digit: required"),
             More("Week passwords should not be allowed: not required")}},
        // Lengths read unsigned; any non-zero flag means required.
        BlockCase{
            "PinComplexityHighBytes",
            {0x87, 0x07, 0x80, 0x02, 0xFF, 0x00, 0x40, 0xFF, 0xC8},
            {Item("87", "07", "80 02 FF 00 40 FF C8 ", "PIN complexity", "Minimum PIN length: 200"),
             More("Maximum PIN length: 255"), More("Minimum 1 Lowercase alphabet: required"),
             More("Minimum 1 Uppercase alphabet: not required"),
             More("Minimum 1 Special character: required"),
             More("Minimum 1 numeric digit: required"),
             More("Week passwords should not be allowed: required")}},
        BlockCase{"AlwaysUvFalse",
                  {0x88, 0x01, 0x00},
                  {Item("88", "01", "00 ", "Set alwaysUV",
                        "Default is false, allow user to configure using Palvor.")}},
        BlockCase{"AlwaysUvTrue",
                  {0x88, 0x01, 0x01},
                  {Item("88", "01", "01 ", "Set alwaysUV",
                        "Default is true, allow user to configure using Palvor.")}},
        BlockCase{"AlwaysUvLockedFalse",
                  {0x88, 0x01, 0x80},
                  {Item("88", "01", "80 ", "Set alwaysUV",
                        "Default is false, don\u2019t allow user to configure using any tool.")}},
        BlockCase{"AlwaysUvLockedTrue",
                  {0x88, 0x01, 0x81},
                  {Item("88", "01", "81 ", "Set alwaysUV",
                        "Default is true, don\u2019t allow user to configure using any tool.")}},
        BlockCase{"AlwaysUvUnknown",
                  {0x88, 0x01, 0x02},
                  {Item("88", "01", "02 ", "Set alwaysUV", "unknown")}},
        BlockCase{"EaFalse",
                  {0x89, 0x02, 0x00, 0x00},
                  {Item("89", "02", "00 00 ", "Set EA default value",
                        "Default is false, allow user to configure using Palvor;"),
                   More(kAfterReset)}},
        BlockCase{"EaTrue",
                  {0x89, 0x02, 0x01, 0x00},
                  {Item("89", "02", "01 00 ", "Set EA default value",
                        "Default is true, allow user to configure using Palvor;"),
                   More(kAfterReset)}},
        BlockCase{"EaTrueLocked",
                  {0x89, 0x02, 0x01, 0x01},
                  {Item("89", "02", "01 01 ", "Set EA default value", "Default is true;"),
                   More(kAfterReset)}},
        BlockCase{"EaUnknownPair",
                  {0x89, 0x02, 0x00, 0x01},
                  {Item("89", "02", "00 01 ", "Set EA default value", "unknown")}},
        BlockCase{"NoMcGaFalse",
                  {0x90, 0x01, 0x00},
                  {Item("90", "01", "00 ", "noMcGaPermissionsWithClientPin",
                        "Set noMcGaPermissionsWithClientPin is false.")}},
        BlockCase{"NoMcGaTrue",
                  {0x90, 0x01, 0x01},
                  {Item("90", "01", "01 ", "noMcGaPermissionsWithClientPin",
                        "Set noMcGaPermissionsWithClientPin is true when tag 90 is set 01.")}},
        BlockCase{"NoMcGaUnknown",
                  {0x90, 0x01, 0x02},
                  {Item("90", "01", "02 ", "noMcGaPermissionsWithClientPin", "unknown")}},
        BlockCase{"ClientPinNoDefinition",
                  {0x91, 0x01, 0x05},
                  {Item("91", "01", "05 ", "Client PIN", "")}},
        BlockCase{"LedOff",
                  {0x93, 0x01, 0x00},
                  {Item("93", "01", "00 ", "LED status",
                        "LED is off during IDLE state, this is default value when user "
                        "doesn\u2019t set."),
                   More(kEvery3Seconds)}},
        BlockCase{"LedOn",
                  {0x93, 0x01, 0x01},
                  {Item("93", "01", "01 ", "LED status", "LED is on during. IDLE state.")}},
        BlockCase{"LedBreathing",
                  {0x93, 0x01, 0x02},
                  {Item("93", "01", "02 ", "LED status", "LED is breathing during IDLE state.")}},
        BlockCase{
            "LedUnknown", {0x93, 0x01, 0x03}, {Item("93", "01", "03 ", "LED status", "unknown")}},
        BlockCase{"TransportUsbNfc",
                  {0x94, 0x01, 0x21},
                  {Item("94", "01", "21 ", "Transport Value", "USB \\ NFC ")}},
        BlockCase{"TransportAllButUsb",
                  {0x94, 0x01, 0xE0},
                  {Item("94", "01", "E0 ", "Transport Value",
                        "Unused \\ NFC \\ BLE \\ Smart card (ISO7816) ")}},
        BlockCase{"TransportUsbAlone",
                  {0x94, 0x01, 0x01},
                  {Item("94", "01", "01 ", "Transport Value", "USB ")}},
        BlockCase{"TransportBits1To4Hidden",
                  {0x94, 0x01, 0x5E},
                  {Item("94", "01", "5E ", "Transport Value", "Unused \\ BLE ")}}),
    CaseName);

// Scanning cases: a byte outside the known tags (00, 80, 8A to 8F, 95 and FF here) is skipped by
// itself. After a known tag the scan jumps past its length byte and that many value bytes, so the
// 84 inside 91 03 84 01 02 is data. Decoding can still read further: 84 01 05 shows 5.94.1 from
// the bytes of the next item, while the scan resumes at 94.
INSTANTIATE_TEST_SUITE_P(
    Scanning, DecodeConfigurationBlockTest,
    testing::Values(
        // A byte that is not a tag is skipped alone; the next byte is tested as a tag.
        BlockCase{"UnknownByteSkippedAlone",
                  {0x8A, 0x84, 0x03, 0x01, 0x02, 0x03},
                  {Item("84", "03", "01 02 03 ", "COS version", "1.2.3")}},
        BlockCase{"NonTagsAroundTheRange",
                  {0x00, 0x80, 0x8F, 0x95, 0xFF, 0x91, 0x00},
                  {Item("91", "00", "", "Client PIN", "")}},
        // The scan moves by the length byte, so tag-like bytes inside a value are data.
        BlockCase{"ValueBytesAreNotTags",
                  {0x91, 0x03, 0x84, 0x01, 0x02, 0x94, 0x01, 0x01},
                  {Item("91", "03", "84 01 02 ", "Client PIN", ""),
                   Item("94", "01", "01 ", "Transport Value", "USB ")}},
        // A short item reads into the next one, which is still reported on its own.
        BlockCase{"ShortItemReadsIntoTheNext",
                  {0x84, 0x01, 0x05, 0x94, 0x01, 0x21},
                  {Item("84", "01", "05 ", "COS version", "5.94.1"),
                   Item("94", "01", "21 ", "Transport Value", "USB \\ NFC ")}},
        BlockCase{"SeveralItems",
                  {0x84, 0x03, 0x05, 0x07, 0x01, 0x8C, 0x89, 0x02, 0x01, 0x01, 0x93, 0x01, 0x00,
                   0x92, 0x02, 0x21, 0x03},
                  {Item("84", "03", "05 07 01 ", "COS version", "5.7.1"),
                   Item("89", "02", "01 01 ", "Set EA default value", "Default is true;"),
                   More(kAfterReset),
                   Item("93", "01", "00 ", "LED status",
                        "LED is off during IDLE state, this is default value when user "
                        "doesn\u2019t set."),
                   More(kEvery3Seconds), Item("92", "02", "21 03 ", "Build version", "2.1.3")}}),
    CaseName);

// With a length of 2 there is nothing after the header, so 91 00, which would be a Client PIN item
// anywhere else, gives no rows.
TEST(DecodeConfigurationBlock, HeaderBytesAreNotScanned) {
  ConfigBlock block{};
  block[0] = 0x91;
  block[1] = 0x00;
  EXPECT_TRUE(Report(block, 2).empty());
}

TEST(DecodeConfigurationBlock, BlockOfTwoBytesOrLessGivesNoRows) {
  size_t length = 0;
  // BlockOf gives a length of 5 for 94 01 01, so the full length yields one row; a length of 2
  // leaves no byte after the header, and lengths 0 and 1, shorter than the header itself, give no
  // rows either.
  const ConfigBlock block = BlockOf({0x94, 0x01, 0x01}, &length);
  ASSERT_EQ(Report(block, length).size(), 1u);
  for (size_t shorter : {0u, 1u, 2u}) EXPECT_TRUE(Report(block, shorter).empty()) << shorter;
}

// Bytes after the received data read as zeros, whatever the buffer holds there.
TEST(DecodeConfigurationBlock, BytesAfterTheDataReadAsZero) {
  ConfigBlock block{};
  block.fill(0xEE);
  const uint8_t items[] = {0x85, 0x07, 0x20, 0x24};
  size_t length = 2;
  for (uint8_t b : items) block[length++] = b;
  // The length is 6, so the production item's seven bytes are 20 24 from the data and then five
  // zeros past it, not the 0xEE filler; the value column shows all seven.
  EXPECT_EQ(Report(block, length),
            std::vector<Row>{Item("85", "07", "20 24 00 00 00 00 00 ", "Production information",
                                  "2024-00-00 00:00:00")});
}

// An item whose value runs past the block shows what lies inside it and reads zeros beyond.
TEST(DecodeConfigurationBlock, ValueRunningPastTheBlock) {
  ConfigBlock block{};
  block[508] = 0x84;
  block[509] = 0xFF;
  block[510] = 0x01;
  block[511] = 0x02;
  // The length FF claims 255 bytes from index 510, but only 01 02 lie in the block: the value
  // column stops at the block's end, while decoding reads a zero third byte and gives 1.2.0.
  EXPECT_EQ(Report(block, kConfigBlockSize),
            std::vector<Row>{Item("84", "FF", "01 02 ", "COS version", "1.2.0")});
}

TEST(DecodeConfigurationBlock, TagInTheLastByte) {
  ConfigBlock block{};
  block[511] = 0x87;
  // A tag in the last byte reads its length and value as zero, so tag 87 still gives all seven
  // rows, with both PIN lengths at 0.
  const std::vector<Row> rows = Report(block, kConfigBlockSize);
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0], Item("87", "00", "", "PIN complexity", "Minimum PIN length: 0"));
  EXPECT_EQ(rows[1], More("Maximum PIN length: 0"));
}

// The reported length never takes a read past the block.
TEST(DecodeConfigurationBlock, LengthAboveTheBlockIsClamped) {
  ConfigBlock block{};
  block[509] = 0x92;
  block[510] = 0x03;
  block[511] = 0x13;
  const std::vector<Row> expected{Item("92", "03", "13 ", "Build version", "1.3.0")};
  // A data length above the block size is treated as the block size: kConfigBlockSize + 1 and 4096
  // give the same single row, whose value 13 is the one byte left inside the block.
  EXPECT_EQ(Report(block, kConfigBlockSize + 1), expected);
  EXPECT_EQ(Report(block, 4096), expected);
}

// A block filled with one byte value, whatever it is, is scanned to its end without a read
// outside it (the sanitizers watch), and every item row carries a known tag.
TEST(DecodeConfigurationBlock, UniformBlocksStayInside) {
  // All 256 fill values are tried. Continuation rows are skipped; each item row must have a
  // non-empty caption, so only known tags produce items, and its value column holds at most 255
  // bytes at three characters each, which is 765.
  for (int fill = 0; fill <= 0xFF; ++fill) {
    ConfigBlock block{};
    block.fill(static_cast<uint8_t>(fill));
    for (const Row& row : Report(block, kConfigBlockSize)) {
      if (row[0] == " ") continue;
      EXPECT_FALSE(row[3].empty()) << fill << " " << row[0];
      EXPECT_LE(row[2].size(), 3u * 0xFF) << fill;
    }
  }
}

}  // namespace
}  // namespace tolvane::config
