// The main window's menu bar: File, Key, View and Help, with their shortcuts.

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>

#include "model/report_list.h"
#include "ui/qt/report_view.h"
#include "ui/qt/tolvane_dlg.h"

namespace tolvane::ui::qt {
namespace {

QAction* AddAction(QMenu* menu, const QString& text, const char* name, const QKeySequence& keys) {
  QAction* action = menu->addAction(text);
  action->setObjectName(QString::fromLatin1(name));
  if (!keys.isEmpty()) action->setShortcut(keys);
  return action;
}

}  // namespace

void CTolvaneDlg::CreateMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("fileMenu"));
  QAction* saveReport = AddAction(file, QStringLiteral("&Save report…"), "saveReportAction",
                                  QKeySequence(Qt::CTRL | Qt::Key_S));
  QAction* saveCertificate =
      AddAction(file, QStringLiteral("Save &certificate…"), "saveCertificateAction", {});
  file->addSeparator();
  QAction* quit =
      AddAction(file, QStringLiteral("&Quit"), "quitAction", QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(saveReport, &QAction::triggered, this, &CTolvaneDlg::SaveReport);
  connect(saveCertificate, &QAction::triggered, this, &CTolvaneDlg::SaveCertificate);
  connect(quit, &QAction::triggered, this, &QWidget::close);
  // Only with a certificate to save: the menu is looked at just before it opens.
  connect(file, &QMenu::aboutToShow, this, [this, saveCertificate] {
    saveCertificate->setEnabled(!worker_.Busy() && !SelectedCertificate().empty());
  });

  QMenu* key = menuBar()->addMenu(QStringLiteral("&Key"));
  key->setObjectName(QStringLiteral("keyMenu"));
  keyMenu_ = key;
  QAction* refresh =
      AddAction(key, QStringLiteral("&Refresh"), "refreshAction", QKeySequence(Qt::Key_F5));
  key->addSeparator();
  QAction* fido2 =
      AddAction(key, QStringLiteral("Fetch &FIDO2 certificates"), "fetchFido2Action", {});
  QAction* u2f = AddAction(key, QStringLiteral("Fetch &U2F certificates"), "fetchU2fAction", {});
  connect(refresh, &QAction::triggered, this, &CTolvaneDlg::Refresh);
  connect(fido2, &QAction::triggered, this, [this] { FetchFromMenu(model::kFido2ListId); });
  connect(u2f, &QAction::triggered, this, [this] { FetchFromMenu(model::kU2fListId); });

  CreateViewMenu();

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("helpMenu"));
  aboutAction_->setObjectName(QStringLiteral("aboutAction"));
  help->addAction(aboutAction_);
  connect(aboutAction_, &QAction::triggered, this, &CTolvaneDlg::ShowAbout);

  keyActions_ = {saveReport, saveCertificate, refresh, fido2, u2f};
}

// View → Theme: System follows the desktop; the choice is kept with the window's settings.
void CTolvaneDlg::CreateViewMenu() {
  QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
  view->setObjectName(QStringLiteral("viewMenu"));
  QMenu* theme = view->addMenu(QStringLiteral("&Theme"));
  theme->setObjectName(QStringLiteral("themeMenu"));
  auto* group = new QActionGroup(this);
  group->setExclusive(true);
  const ThemeChoice kept =
      ThemeFromSettingName(QSettings(QStringLiteral("Tolvane"), QStringLiteral("Tolvane"))
                               .value(QStringLiteral("theme"))
                               .toString());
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
    action->setChecked(entry.choice == kept);
    group->addAction(action);
    const ThemeChoice choice = entry.choice;
    connect(action, &QAction::triggered, this, [this, choice] {
      QSettings(QStringLiteral("Tolvane"), QStringLiteral("Tolvane"))
          .setValue(QStringLiteral("theme"), ThemeSettingName(choice));
      theme_.Apply(choice);
    });
  }
  theme_.Apply(kept);
}

void CTolvaneDlg::SetKeyActionsEnabled(bool enabled) {
  for (QAction* action : keyActions_) action->setEnabled(enabled);
  for (QAction* action : KeyChoiceActions()) action->setEnabled(enabled);
}

void CTolvaneDlg::Refresh() {
  if (worker_.Busy() || shutDown_) return;
  QueueRefresh();
}

void CTolvaneDlg::FetchFromMenu(int listId) {
  if (worker_.Busy() || shutDown_) return;
  // Only once a survey has put the list's tips in place; the user sees the list it fills.
  if (!logic_.FetchOffered(listId)) return;
  tabs_->setCurrentWidget(ListView(listId));
  const WindowCommand fetch =
      listId == model::kFido2ListId ? WindowCommand::kFetchFido2 : WindowCommand::kFetchU2f;
  QueueCommand({fetch, listId});
}

}  // namespace tolvane::ui::qt
