/*
 * Tests DialogTemplate, which builds a Win32 in-memory dialog template: a header (style, extended
 * style, item count, rectangle), menu and class words, the UTF-16 title, the point size and face
 * only when kDialogSetFont is in the style, then each item starting on a DWORD boundary with its
 * style, extended style, rectangle, id, a 0xFFFF class marker with the class ordinal, its text and
 * a zero creation-data word. TemplateReader walks the bytes in that same order, reading fields one
 * after another and noting any read past the end instead of making it. Each test builds a template
 * with AddItem and Bytes and checks every field as it reads back.
 */
#include "ui/win32/dialog_template.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tolvane::ui::win32 {
namespace {

// Reads a template back the way the dialog manager walks it.
class TemplateReader {
 public:
  // Keeps only a reference, so the vector must outlive the reader.
  explicit TemplateReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  uint16_t Word() {
    uint16_t value = 0;
    Read(&value, sizeof value);
    return value;
  }
  uint32_t Dword() {
    uint32_t value = 0;
    Read(&value, sizeof value);
    return value;
  }
  DialogRect Rect() {
    DialogRect rect;
    rect.x = static_cast<int16_t>(Word());
    rect.y = static_cast<int16_t>(Word());
    rect.cx = static_cast<int16_t>(Word());
    rect.cy = static_cast<int16_t>(Word());
    return rect;
  }
  std::u16string Text() {
    std::u16string text;
    // A failed read leaves the unit at 0, which ends the loop; the terminating NUL is consumed but
    // not kept in the text.
    for (uint16_t unit = Word(); unit != 0 && ok_; unit = Word()) text.push_back(unit);
    return text;
  }
  // Alignment is counted from the start of the bytes, which is where the template itself begins.
  void SkipToDword() {
    while (at_ % 4 != 0) ++at_;
  }
  size_t at() const { return at_; }
  bool ok() const { return ok_; }

 private:
  // On an overrun nothing is copied and `at_` stays put; `ok_` is never set back to true, so a
  // single failure shows at the end.
  void Read(void* out, size_t size) {
    if (at_ + size > bytes_.size()) {
      ok_ = false;
      return;
    }
    std::memcpy(out, bytes_.data() + at_, size);
    at_ += size;
  }

  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

// Field-by-field equality so rectangles can be compared in EXPECT_TRUE.
bool operator==(const DialogRect& a, const DialogRect& b) {
  return a.x == b.x && a.y == b.y && a.cx == b.cx && a.cy == b.cy;
}

// One item as passed to AddItem, kept so the same values can be checked on read-back.
struct ItemCase {
  DialogItemClass itemClass;
  uint32_t style;
  DialogRect rect;
  uint16_t id;
  std::u16string text;
};

// The PIN box's items: texts of odd and even lengths put each following item on a different
// offset, which is where a missing DWORD alignment shows.
const std::vector<ItemCase> kItems = {
    {DialogItemClass::kStatic, 0x50000000, {33, 25, 16, 8}, 0xFFFF, u"PIN:"},
    {DialogItemClass::kEdit, 0x50810020 | 0x80, {57, 22, 124, 14}, 1005, u""},
    {DialogItemClass::kButton, 0x50010001, {99, 67, 50, 14}, 1, u"OK"},
    {DialogItemClass::kButton, 0x50010000, {153, 67, 50, 14}, 2, u"Cancel"},
};

TEST(DialogTemplateTest, HeaderAndItemsReadBackInTheDialogManagersLayout) {
  // kDialogSetFont is set, so the point size and face must follow the title.
  const uint32_t style = 0x80C800C0 | kDialogSetFont;
  DialogTemplate dialog(style, {0, 0, 220, 89}, u"", 8, u"MS Shell Dlg");
  for (const ItemCase& item : kItems) {
    dialog.AddItem(item.itemClass, item.style, item.rect, item.id, item.text);
  }
  const std::vector<uint8_t> bytes = dialog.Bytes();

  TemplateReader in(bytes);
  EXPECT_EQ(in.Dword(), style);
  EXPECT_EQ(in.Dword(), 0u);
  // The item count word equals the number of AddItem calls.
  EXPECT_EQ(in.Word(), kItems.size());
  EXPECT_TRUE(in.Rect() == (DialogRect{0, 0, 220, 89}));
  EXPECT_EQ(in.Word(), 0u) << "menu";
  EXPECT_EQ(in.Word(), 0u) << "class";
  // An empty title is a single NUL unit.
  EXPECT_EQ(in.Text(), u"");
  EXPECT_EQ(in.Word(), 8u);
  EXPECT_EQ(in.Text(), u"MS Shell Dlg");
  for (const ItemCase& item : kItems) {
    // Each item is DWORD-aligned, so padding after the previous text or font name is skipped
    // first.
    in.SkipToDword();
    SCOPED_TRACE(static_cast<int>(item.id));
    EXPECT_EQ(in.Dword(), item.style);
    EXPECT_EQ(in.Dword(), 0u);
    EXPECT_TRUE(in.Rect() == item.rect);
    EXPECT_EQ(in.Word(), item.id);
    // 0xFFFF says the next word is a predefined class ordinal, not a class name string.
    EXPECT_EQ(in.Word(), 0xFFFFu);
    EXPECT_EQ(in.Word(), static_cast<uint16_t>(item.itemClass));
    EXPECT_EQ(in.Text(), item.text);
    EXPECT_EQ(in.Word(), 0u) << "creation data";
  }
  EXPECT_TRUE(in.ok());
  // Reading ends exactly at the last byte: no trailing data after the final item.
  EXPECT_EQ(in.at(), bytes.size());
}

TEST(DialogTemplateTest, EveryItemStartsOnADwordBoundary) {
  // Titles of one to six characters shift the text end by every possible amount.
  for (size_t length = 0; length < 7; ++length) {
    DialogTemplate dialog(kDialogSetFont, {0, 0, 10, 10}, std::u16string(length, u'T'), 9,
                          u"Segoe UI");
    dialog.AddItem(DialogItemClass::kButton, 0, {}, 1, std::u16string(length, u'x'));
    dialog.AddItem(DialogItemClass::kButton, 0, {}, 2, u"y");
    const std::vector<uint8_t> bytes = dialog.Bytes();
    TemplateReader in(bytes);
    in.Dword();
    in.Dword();
    EXPECT_EQ(in.Word(), 2u);
    in.Rect();
    in.Word();
    in.Word();
    EXPECT_EQ(in.Text().size(), length);
    in.Word();
    in.Text();
    for (uint16_t id = 1; id <= 2; ++id) {
      const size_t before = in.at();
      in.SkipToDword();
      // Padding never reaches four bytes, and every pad byte is zero.
      EXPECT_LT(in.at() - before, 4u);
      for (size_t pad = before; pad < in.at(); ++pad) EXPECT_EQ(bytes[pad], 0) << "padding";
      in.Dword();
      in.Dword();
      in.Rect();
      // A wrong id here would mean the item started at an offset shifted by the title's length.
      EXPECT_EQ(in.Word(), id) << "title length " << length;
      in.Word();
      in.Word();
      in.Text();
      in.Word();
    }
    EXPECT_TRUE(in.ok());
  }
}

TEST(DialogTemplateTest, NoFontWithoutSetFont) {
  DialogTemplate dialog(0x80000000, {1, 2, 3, 4}, u"About", 8, u"MS Shell Dlg");
  // No items have been added, and the count word below must agree.
  EXPECT_EQ(dialog.ItemCount(), 0u);
  const std::vector<uint8_t> bytes = dialog.Bytes();
  // Header 18 bytes, menu and class 4, "About" and its NUL 12: nothing of the font follows.
  EXPECT_EQ(bytes.size(), 18u + 4u + 12u);
  TemplateReader in(bytes);
  in.Dword();
  in.Dword();
  EXPECT_EQ(in.Word(), 0u);
  EXPECT_TRUE(in.Rect() == (DialogRect{1, 2, 3, 4}));
  in.Word();
  in.Word();
  EXPECT_EQ(in.Text(), u"About");
}

}  // namespace
}  // namespace tolvane::ui::win32
