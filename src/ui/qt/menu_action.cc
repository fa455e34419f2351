/*
 * Builds a QAction from a menu model entry, turning the model's shortcut description into a Qt key
 * sequence.
 */
#include "ui/qt/menu_action.h"

#include <QKeySequence>
#include <QString>

namespace tolvane::ui::qt {
namespace {

QKeySequence KeysOf(const Shortcut& shortcut) {
  // Function keys win over letters: functionKey 3 gives Qt::Key_F1 + 2, which is F3. After that, a
  // zero letter means no shortcut.
  if (shortcut.functionKey > 0) return QKeySequence(Qt::Key_F1 + (shortcut.functionKey - 1));
  if (shortcut.letter == 0) return {};
  const auto key = Qt::Key(Qt::Key_A + (shortcut.letter - 'A'));
  return shortcut.ctrl ? QKeySequence(Qt::CTRL | key) : QKeySequence(key);
}

}  // namespace

QAction* NewMenuAction(MenuCommand command, QObject* owner) {
  const MenuItem& item = MenuItemOf(command);
  auto* action = new QAction(QString::fromUtf8(item.label), owner);
  action->setObjectName(QString::fromLatin1(item.name) + QStringLiteral("Action"));
  const QKeySequence keys = KeysOf(item.shortcut);
  if (!keys.isEmpty()) action->setShortcut(keys);
  return action;
}

}  // namespace tolvane::ui::qt
