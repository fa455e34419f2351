#pragma once

#include <QAction>
#include <QObject>

#include "ui/window_menu.h"

namespace tolvane::ui::qt {

// A menu item of the shared menu model as a QAction owned by `owner`: its label, its shortcut,
// and the object name "<name>Action" that tests and the screenshots find it by.
QAction* NewMenuAction(MenuCommand command, QObject* owner);

}  // namespace tolvane::ui::qt
