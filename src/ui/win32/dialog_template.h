#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::ui::win32 {

// Dialog units: x, y, width, height.
struct DialogRect {
  int16_t x = 0;
  int16_t y = 0;
  int16_t cx = 0;
  int16_t cy = 0;
};

// The predefined window classes a dialog item names by atom.
enum class DialogItemClass : uint16_t {
  kButton = 0x0080,
  kEdit = 0x0081,
  kStatic = 0x0082,
};

// DS_SETFONT: the template carries a point size and a font name after its title.
inline constexpr uint32_t kDialogSetFont = 0x40;

// Builds an in-memory DLGTEMPLATE with its items, in the layout DialogBoxIndirectParamW reads:
// the header, an empty menu, the default class, the title and (with DS_SETFONT) the font, then
// each DLGITEMTEMPLATE on a DWORD boundary with its class atom, its text and no creation data.
// Kept free of <windows.h>, so the bytes can be checked anywhere.
class DialogTemplate {
 public:
  DialogTemplate(uint32_t style, DialogRect rect, std::u16string title, uint16_t pointSize,
                 std::u16string fontName);

  void AddItem(DialogItemClass itemClass, uint32_t style, DialogRect rect, uint16_t id,
               std::u16string text);

  size_t ItemCount() const { return items_.size(); }
  // The template; the storage of a std::vector is aligned enough for the DWORDs it holds.
  std::vector<uint8_t> Bytes() const;

 private:
  struct Item {
    DialogItemClass itemClass;
    uint32_t style;
    DialogRect rect;
    uint16_t id;
    std::u16string text;
  };

  uint32_t style_;
  DialogRect rect_;
  std::u16string title_;
  uint16_t pointSize_;
  std::u16string fontName_;
  std::vector<Item> items_;
};

}  // namespace tolvane::ui::win32
