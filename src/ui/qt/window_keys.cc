// The Key menu's section of present keys: one checkable item per key the last survey found,
// the shown one checked. Choosing another surveys it on the worker, like every other command.

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QString>
#include <iterator>

#include "ui/key_selection.h"
#include "ui/qt/tolvane_dlg.h"

namespace tolvane::ui::qt {

void CTolvaneDlg::CreateKeySection() {
  keySeparator_ = keyMenu_->addSeparator();
  keySeparator_->setVisible(false);
  keyChoices_ = new QActionGroup(this);
  keyChoices_->setExclusive(true);
}

QList<QAction*> CTolvaneDlg::KeyChoiceActions() const {
  return keyChoices_ != nullptr ? keyChoices_->actions() : QList<QAction*>();
}

void CTolvaneDlg::ShowKeyChoices(const std::vector<KeyEntry>& keys) {
  for (QAction* action : keyChoices_->actions()) {
    keyChoices_->removeAction(action);
    keyMenu_->removeAction(action);
    delete action;
  }
  // One key is listed too: the menu then says which key the lists are about, and where a
  // second one will show up.
  const bool choosable = model_.Enabled(MenuCommand::kChooseKey);
  for (size_t i = 0; i < keys.size(); ++i) {
    auto* action =
        new QAction(QString::fromStdString(KeyMenuItemText(i, keys[i].label)), keyChoices_);
    action->setObjectName(QStringLiteral("keyChoice%1").arg(i + 1));
    action->setCheckable(true);
    action->setChecked(keys[i].shown);
    action->setEnabled(choosable);
    keyMenu_->addAction(action);
    connect(action, &QAction::triggered, this, [this, i] {
      if (!model_.ChooseKey(i)) RestoreKeyChecks();
    });
  }
  keySeparator_->setVisible(!keys.empty());
}

void CTolvaneDlg::RestoreKeyChecks() {
  const std::vector<KeyEntry>& keys = model_.keys();
  const QList<QAction*> actions = keyChoices_->actions();
  for (qsizetype i = 0; i < actions.size() && i < std::ssize(keys); ++i) {
    actions[i]->setChecked(keys[static_cast<size_t>(i)].shown);
  }
}

}  // namespace tolvane::ui::qt
