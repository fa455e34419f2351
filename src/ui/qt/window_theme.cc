/*
 * Maps theme choices to and from their setting names and applies them to the whole application.
 * Each choice lands on one of three looks: the platform's own style and palette, Fusion with its
 * standard light palette, or Fusion with DarkPalette. WindowTheme records the platform's style
 * name and palette when it is constructed, so it has to be made before anything else changes them.
 * Apply may run any number of times, and the destructor restores the recorded pair only if Apply
 * ever ran.
 */
#include "ui/qt/window_theme.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleHints>
#include <QtGlobal>

namespace tolvane::ui::qt {
namespace {

// Fusion paints every widget from the palette, so either a light or a dark palette gives a
// complete look with it.
const QString kFusion = QStringLiteral("Fusion");

// Skipped when the current style already has this name, compared without case. A name that
// QStyleFactory cannot create leaves the current style in place.
void SetStyle(const QString& name) {
  if (QApplication::style() != nullptr &&
      QApplication::style()->name().compare(name, Qt::CaseInsensitive) == 0) {
    return;
  }
  if (QStyle* style = QStyleFactory::create(name)) QApplication::setStyle(style);
}

}  // namespace

// kSystem, and any value outside the enum, fall through to "system".
QString ThemeSettingName(ThemeChoice choice) {
  switch (choice) {
    case ThemeChoice::kLight: return QStringLiteral("light");
    case ThemeChoice::kDark: return QStringLiteral("dark");
    case ThemeChoice::kSystem: break;
  }
  return QStringLiteral("system");
}

ThemeChoice ThemeFromSettingName(const QString& name) {
  if (name == QLatin1String("light")) return ThemeChoice::kLight;
  if (name == QLatin1String("dark")) return ThemeChoice::kDark;
  return ThemeChoice::kSystem;
}

// Compares HSL lightness. In DarkPalette, the window grey 0x32 has lightness 50 and the text 0xEE
// has 238; since 50 < 238, the palette counts as dark.
bool IsDarkPalette(const QPalette& palette) {
  return palette.color(QPalette::Window).lightness() <
         palette.color(QPalette::WindowText).lightness();
}

// The disabled text roles share one mid grey, which differs from both the 0x32 window and the 0x24
// base.
QPalette DarkPalette() {
  const QColor window(0x32, 0x32, 0x32);
  const QColor base(0x24, 0x24, 0x24);
  const QColor text(0xEE, 0xEE, 0xEE);
  const QColor disabled(0x80, 0x80, 0x80);
  QPalette palette;
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::AlternateBase, window);
  palette.setColor(QPalette::ToolTipBase, QColor(0x40, 0x40, 0x40));
  palette.setColor(QPalette::ToolTipText, text);
  palette.setColor(QPalette::PlaceholderText, disabled);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Button, window);
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::BrightText, Qt::red);
  palette.setColor(QPalette::Light, QColor(0x48, 0x48, 0x48));
  palette.setColor(QPalette::Midlight, QColor(0x3C, 0x3C, 0x3C));
  palette.setColor(QPalette::Mid, QColor(0x28, 0x28, 0x28));
  palette.setColor(QPalette::Dark, QColor(0x1E, 0x1E, 0x1E));
  palette.setColor(QPalette::Shadow, Qt::black);
  palette.setColor(QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Link, QColor(0x5A, 0xAA, 0xFF));
  palette.setColor(QPalette::LinkVisited, QColor(0xB0, 0x8C, 0xFF));
  for (const QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText}) {
    palette.setColor(QPalette::Disabled, role, disabled);
  }
  palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x50));
  return palette;
}

// Falls back to the name Fusion when no style exists yet, so the destructor still has a name to
// restore.
WindowTheme::WindowTheme()
    : systemStyle_(QApplication::style() != nullptr ? QApplication::style()->name() : kFusion),
      systemPalette_(QGuiApplication::palette()) {}

WindowTheme::~WindowTheme() {
  // If Apply never ran, nothing was changed, and the platform's state is left as it is.
  if (!changed_) return;
  SetStyle(systemStyle_);
  QApplication::setPalette(systemPalette_);
}

// The checks run from the most direct signal to the weakest, and the first match wins.
bool WindowTheme::DesktopPrefersDark() const {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
  if (QGuiApplication::styleHints()->colorScheme() == Qt::ColorScheme::Dark) return true;
#endif
  if (IsDarkPalette(systemPalette_)) return true;
  // For example, a GTK_THEME ending in ":DARK" counts as well, because the suffix is matched
  // without regard to case.
  return qEnvironmentVariable("GTK_THEME").endsWith(QLatin1String(":dark"), Qt::CaseInsensitive);
}

void WindowTheme::Apply(ThemeChoice choice) {
  choice_ = choice;
  changed_ = true;
  const bool systemIsDark = IsDarkPalette(systemPalette_);
  // System keeps the platform look when that look is already dark or the desktop does not ask for
  // dark. With a light platform palette but a GTK_THEME ending in ":dark", the code falls through
  // to Fusion with DarkPalette.
  if (choice == ThemeChoice::kSystem && (systemIsDark || !DesktopPrefersDark())) {
    // The platform's own look, which already follows the desktop.
    SetStyle(systemStyle_);
    QApplication::setPalette(systemPalette_);
    return;
  }
  // Fusion draws every widget from the palette, so either scheme is complete with it.
  SetStyle(kFusion);
  // kSystem only reaches this line when the desktop wants dark while the platform palette is
  // light, so it turns dark as well.
  const bool dark = choice == ThemeChoice::kDark || choice == ThemeChoice::kSystem;
  // The light palette is read after SetStyle, so it comes from whichever style is current at that
  // point.
  QApplication::setPalette(dark ? DarkPalette() : QApplication::style()->standardPalette());
}

}  // namespace tolvane::ui::qt
