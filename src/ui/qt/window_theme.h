#pragma once

#include <QPalette>
#include <QString>

namespace tolvane::ui::qt {

// View → Theme: follow the desktop, or always light, or always dark.
enum class ThemeChoice { kSystem, kLight, kDark };

// The name kept in the settings ("system", "light", "dark"), and back; an unknown name is
// kSystem.
QString ThemeSettingName(ThemeChoice choice);
ThemeChoice ThemeFromSettingName(const QString& name);

// Whether a palette is dark: its window background darker than its text.
bool IsDarkPalette(const QPalette& palette);

// The dark palette the window uses when the desktop gives none (the Fusion style's colours).
QPalette DarkPalette();

// Applies a choice to the application. It remembers the style and palette the platform gave
// when it was made, which is what "System" goes back to; when the desktop asks for a dark
// scheme but the platform's palette is light (Qt 6.4 does not read GNOME's colour-scheme),
// "System" turns dark itself.
class WindowTheme {
 public:
  WindowTheme();
  // Gives the application back the platform's style and palette, so the next window (a test
  // makes many) finds them as they were.
  ~WindowTheme();
  WindowTheme(const WindowTheme&) = delete;
  WindowTheme& operator=(const WindowTheme&) = delete;

  void Apply(ThemeChoice choice);
  ThemeChoice choice() const { return choice_; }
  // Whether the desktop asks for a dark scheme: the platform's palette is dark, the platform
  // says so (Qt 6.5 and later), or GTK_THEME names a ":dark" variant.
  bool DesktopPrefersDark() const;

 private:
  QString systemStyle_;
  QPalette systemPalette_;
  ThemeChoice choice_ = ThemeChoice::kSystem;
  bool changed_ = false;
};

}  // namespace tolvane::ui::qt
