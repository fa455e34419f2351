#pragma once

#include <QString>

namespace tolvane::ui::qt {

// The title of the window and of its message boxes.
inline QString WindowCaption() {
  return QStringLiteral("Tolvane");
}

}  // namespace tolvane::ui::qt
