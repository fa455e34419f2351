#pragma once

#include <QIcon>
#include <QImage>

class QWidget;

namespace tolvane::ui::qt {

// The application icon, drawn rather than shipped so it stays sharp at every size: a key with a
// magnifying glass over its bit, on a rounded square.
QImage DrawAppIcon(int size);
QIcon AppIcon();

// Makes AppIcon() the application's icon, and so `window`'s, once `window` (shown) has been
// exposed and painted the first time. Under X the platform draws every size of a window's icon
// when it creates the window, which would otherwise hold the first frame back.
void SetAppIconAfterFirstFrame(QWidget* window);

}  // namespace tolvane::ui::qt
