/*
 * Serialises a DialogTemplate into the DLGTEMPLATE byte layout: TemplateWriter appends fixed-size
 * fields, NUL-ended UTF-16 texts and padding in order, and Bytes walks the header, the optional
 * font and each item through it. The constructor and AddItem only store values; nothing is laid
 * out until Bytes, which builds a fresh writer each call and so may be called again.
 */
#include "ui/win32/dialog_template.h"

#include <utility>

namespace tolvane::ui::win32 {
namespace {

// Little-endian words appended in place; Windows runs little-endian on every target we build.
class TemplateWriter {
 public:
  void Word(uint16_t value) { Append(&value, sizeof value); }
  void Dword(uint32_t value) { Append(&value, sizeof value); }
  void Short(int16_t value) { Append(&value, sizeof value); }
  // A NUL-terminated UTF-16 text.
  void Text(const std::u16string& text) {
    // Each UTF-16 unit is written unchanged; an empty text still writes its one NUL word.
    for (char16_t unit : text) Word(static_cast<uint16_t>(unit));
    Word(0);
  }
  void Rect(const DialogRect& rect) {
    Short(rect.x);
    Short(rect.y);
    Short(rect.cx);
    Short(rect.cy);
  }
  void AlignToDword() {
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
  }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  void Append(const void* data, size_t size) {
    const auto* first = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), first, first + size);
  }

  std::vector<uint8_t> bytes_;
};

}  // namespace

DialogTemplate::DialogTemplate(uint32_t style, DialogRect rect, std::u16string title,
                               uint16_t pointSize, std::u16string fontName)
    : style_(style),
      rect_(rect),
      title_(std::move(title)),
      pointSize_(pointSize),
      fontName_(std::move(fontName)) {}

void DialogTemplate::AddItem(DialogItemClass itemClass, uint32_t style, DialogRect rect,
                             uint16_t id, std::u16string text) {
  items_.push_back(Item{itemClass, style, rect, id, std::move(text)});
}

std::vector<uint8_t> DialogTemplate::Bytes() const {
  TemplateWriter out;
  out.Dword(style_);
  out.Dword(0);  // extended style
  // This count has to match the number of item records the loop below writes.
  out.Word(static_cast<uint16_t>(items_.size()));
  out.Rect(rect_);
  out.Word(0);  // no menu
  out.Word(0);  // the dialog class
  out.Text(title_);
  // The point size and font name are written only when the style carries DS_SETFONT; otherwise the
  // fields the constructor stored are left out.
  if ((style_ & kDialogSetFont) != 0) {
    out.Word(pointSize_);
    out.Text(fontName_);
  }
  for (const Item& item : items_) {
    // Each item record starts on a DWORD boundary counted from the template's first byte, which
    // the padding after the previous text ensures.
    out.AlignToDword();
    out.Dword(item.style);
    out.Dword(0);  // extended style
    out.Rect(item.rect);
    out.Word(item.id);
    out.Word(0xFFFF);  // a predefined class by atom follows
    out.Word(static_cast<uint16_t>(item.itemClass));
    out.Text(item.text);
    out.Word(0);  // no creation data
  }
  return out.Take();
}

}  // namespace tolvane::ui::win32
