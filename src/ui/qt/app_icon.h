#pragma once

#include <QIcon>
#include <QImage>

namespace tolvane::ui::qt {

// The application icon, drawn rather than shipped so it stays sharp at every size: a key with a
// magnifying glass over its bit, on a rounded square.
QImage DrawAppIcon(int size);
QIcon AppIcon();

}  // namespace tolvane::ui::qt
