// The main window's menu bar: File, Key, View and Help, with their shortcuts.

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>

#include "model/report_list.h"
#include "ui/qt/menu_action.h"
#include "ui/qt/report_view.h"
#include "ui/qt/tolvane_dlg.h"

namespace tolvane::ui::qt {
namespace {

// Adds a top-level menu titled by MenuTitle and gives it an object name, by which other code finds
// it, as AddMetadataUpdateAction looks up "fileMenu".
QMenu* AddMenu(QMenuBar* bar, Menu menu, const char* name) {
  QMenu* added = bar->addMenu(QString::fromUtf8(MenuTitle(menu)));
  added->setObjectName(QString::fromLatin1(name));
  return added;
}

// The action is created with the menu as its parent and appended at the end; the caller connects
// its triggered signal.
QAction* AddAction(QMenu* menu, MenuCommand command) {
  QAction* action = NewMenuAction(command, menu);
  menu->addAction(action);
  return action;
}

}  // namespace

// keyActions_ is assigned here, not appended to, so this must run before AddMetadataUpdateAction,
// which needs "fileMenu" to exist and adds its own entry to keyActions_; run the other way round,
// that entry would be dropped.
void CTolvaneDlg::CreateMenus() {
  QMenu* file = AddMenu(menuBar(), Menu::kFile, "fileMenu");
  QAction* saveReport = AddAction(file, MenuCommand::kSaveReport);
  QAction* saveCertificate = AddAction(file, MenuCommand::kSaveCertificate);
  file->addSeparator();
  QAction* quit = AddAction(file, MenuCommand::kQuit);
  connect(saveReport, &QAction::triggered, this, &CTolvaneDlg::SaveReport);
  connect(saveCertificate, &QAction::triggered, this, &CTolvaneDlg::SaveCertificate);
  // Quit goes through QWidget::close, the same path as the title bar's close button.
  connect(quit, &QAction::triggered, this, &QWidget::close);
  // Only with a certificate to save: the menu is looked at just before it opens.
  connect(file, &QMenu::aboutToShow, this, [this, saveCertificate] {
    // Both must hold: SelectedCertificate is empty when the front tab is not the FIDO2 or U2F
    // list, or when its current row holds no certificate.
    saveCertificate->setEnabled(model_.Enabled(MenuCommand::kSaveCertificate) &&
                                !SelectedCertificate().empty());
  });

  QMenu* key = AddMenu(menuBar(), Menu::kKey, "keyMenu");
  // Kept so that CreateKeySection and ShowKeyChoices can add the separator and the present-key
  // items at the end of this menu, after the fetch items.
  keyMenu_ = key;
  QAction* refresh = AddAction(key, MenuCommand::kRefresh);
  key->addSeparator();
  QAction* fido2 = AddAction(key, MenuCommand::kFetchFido2);
  QAction* u2f = AddAction(key, MenuCommand::kFetchU2f);
  connect(refresh, &QAction::triggered, this, &CTolvaneDlg::Refresh);
  // Both fetches take the same path and differ only in the list id they pass.
  connect(fido2, &QAction::triggered, this, [this] { FetchFromMenu(model::kFido2ListId); });
  connect(u2f, &QAction::triggered, this, [this] { FetchFromMenu(model::kU2fListId); });

  CreateViewMenu();

  QMenu* help = AddMenu(menuBar(), Menu::kHelp, "helpMenu");
  // aboutAction_ must already exist when this runs; here it only gets its name, its place under
  // Help and its handler.
  aboutAction_->setObjectName(QStringLiteral("aboutAction"));
  help->addAction(aboutAction_);
  connect(aboutAction_, &QAction::triggered, this, &CTolvaneDlg::ShowAbout);

  keyActions_ = {{saveReport, MenuCommand::kSaveReport},
                 {saveCertificate, MenuCommand::kSaveCertificate},
                 {refresh, MenuCommand::kRefresh},
                 {fido2, MenuCommand::kFetchFido2},
                 {u2f, MenuCommand::kFetchU2f}};
}

// View → Theme: System follows the desktop; the choice is kept with the window's settings.
void CTolvaneDlg::CreateViewMenu() {
  QMenu* view = AddMenu(menuBar(), Menu::kView, "viewMenu");
  QMenu* theme = view->addMenu(QStringLiteral("&Theme"));
  theme->setObjectName(QStringLiteral("themeMenu"));
  auto* group = new QActionGroup(this);
  group->setExclusive(true);
  // Read from the same "Tolvane"/"Tolvane" settings that the triggered handler writes; a missing
  // or unknown value comes back as kSystem.
  const ThemeChoice kept =
      ThemeFromSettingName(QSettings(QStringLiteral("Tolvane"), QStringLiteral("Tolvane"))
                               .value(QStringLiteral("theme"))
                               .toString());
  // The order here is the order of the submenu; each object name is "theme_" plus the setting
  // name, for example "theme_dark".
  const struct {
    ThemeChoice choice;
    const char* text;
  } choices[] = {{ThemeChoice::kSystem, "&System"},
                 {ThemeChoice::kLight, "&Light"},
                 {ThemeChoice::kDark, "&Dark"}};
  for (const auto& entry : choices) {
    QAction* action = theme->addAction(QString::fromUtf8(entry.text));
    action->setObjectName(QStringLiteral("theme_") + ThemeSettingName(entry.choice));
    action->setCheckable(true);
    // kept is always one of the three choices, so exactly one item starts checked.
    action->setChecked(entry.choice == kept);
    group->addAction(action);
    // Copied so that the lambda captures the value rather than a reference to the loop's entry.
    const ThemeChoice choice = entry.choice;
    connect(action, &QAction::triggered, this, [this, choice] {
      QSettings(QStringLiteral("Tolvane"), QStringLiteral("Tolvane"))
          .setValue(QStringLiteral("theme"), ThemeSettingName(choice));
      theme_.Apply(choice);
    });
  }
  // Applied even when kept is kSystem, because Apply may still turn a light platform palette dark
  // when the desktop prefers dark.
  theme_.Apply(kept);
}

}  // namespace tolvane::ui::qt
