#pragma once

#include <QString>

namespace tolvane::ui::qt {

// A cell's text as its tooltip: lines of at most `width` characters, broken after a space where
// there is one and mid-word where there is none (a certificate in Base64 has none), so a long
// value shows as a readable block instead of one line across the screen.
QString WrappedTooltip(const QString& text, int width = 80);

}  // namespace tolvane::ui::qt
