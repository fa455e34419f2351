#include "ui/qt/tolvane_dlg.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <string>
#include <vector>

#include "model/report_tabs.h"
#include "ui/job_status.h"
#include "ui/qt/about_dlg.h"
#include "ui/qt/device_event_source.h"
#include "ui/qt/menu_action.h"
#include "ui/qt/metadata_icons.h"
#include "ui/qt/report_model.h"
#include "ui/qt/report_view.h"
#include "ui/survey_status.h"

namespace tolvane::ui::qt {
namespace {

constexpr const auto& kTabs = model::kReportTabs;

const QString kEveryMakerSetting = QStringLiteral("keysOfEveryMaker");

// ~/.config/Tolvane/Tolvane.conf on Linux.
QSettings WindowSettings() {
  return QSettings(QStringLiteral("Tolvane"), QStringLiteral("Tolvane"));
}

// The time of day the status line gives for a survey.
TimeOfDay Now() {
  const QTime now = QTime::currentTime();
  return {now.hour(), now.minute(), now.second()};
}

}  // namespace

CTolvaneDlg::CTolvaneDlg(WindowLogic& logic, DeviceEventSource* events, QWidget* parent)
    : QMainWindow(parent),
      logic_(logic),
      tabs_(new QTabWidget(this)),
      statusText_(new QLabel(this)),
      cancelButton_(new QPushButton(QStringLiteral("Cancel"), this)),
      aboutAction_(new QAction(QString::fromUtf8(MenuItemOf(MenuCommand::kAbout).label), this)),
      model_(logic, *this, Now, "\n") {
  setWindowTitle(QStringLiteral("Tolvane"));
  // The icon is the application's, set by the program once the window has shown.

  tabs_->setObjectName(QStringLiteral("tabs"));
  for (size_t i = 0; i < std::size(kTabs); ++i) {
    model::ReportList* list = logic_.state().ListById(kTabs[i].listId);
    auto* view = new ReportView(*list, tabs_);
    const int listId = kTabs[i].listId;
    connect(view, &ReportView::rowDoubleClicked, this,
            [this, listId](int row) { OnListDoubleClicked(listId, row); });
    views_[i] = view;
    tabs_->addTab(view, QString::fromUtf8(kTabs[i].caption));
  }
  tabs_->setCurrentIndex(0);
  CreateNavigation();

  CreateMenus();
  AddEveryMakerAction();
  AddToolActions();
  AddMetadataUpdateAction();
  CreateKeySection();

  statusText_->setObjectName(QStringLiteral("statusText"));
  // A long status (a saved file's path) takes a second line rather than being cut.
  statusText_->setWordWrap(true);
  cancelButton_->setObjectName(QStringLiteral("cancelButton"));
  cancelButton_->hide();
  connect(cancelButton_, &QPushButton::clicked, this, [this] { model_.OnCancelClicked(); });
  statusBar()->addWidget(statusText_, 1);
  statusBar()->addPermanentWidget(cancelButton_);
  statusBar()->setSizeGripEnabled(true);

  connect(&worker_, &DeviceWorker::jobStarted, this,
          [this](const QString& caption) { model_.OnJobStarted(caption.toStdString()); });
  connect(&worker_, &DeviceWorker::jobFinished, this, [this] { model_.OnJobFinished(); });

  if (events != nullptr) {
    connect(events, &DeviceEventSource::deviceChanged, this,
            [this](quint32 eventType, const QString& interfaceName) {
              model_.OnDeviceChange(eventType, 0, [&] { return interfaceName.toStdString(); });
            });
  }

  QSize size = PreferredSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    size = size.boundedTo(screen->availableGeometry().size());
  }
  resize(size);
  model_.Start();
}

CTolvaneDlg::~CTolvaneDlg() {
  Shutdown();
}

QSize CTolvaneDlg::PreferredSize() const {
  // Wide enough for the longest rows of the hardware list (about a hundred characters in the
  // value column, which takes seven tenths) without scrolling sideways.
  const int valueWidth = fontMetrics().averageCharWidth() * 104;
  return QSize(std::max(1100, valueWidth * 10 / 7 + 40), 720);
}

ReportView* CTolvaneDlg::ListView(int listId) const {
  for (size_t i = 0; i < std::size(kTabs); ++i) {
    if (kTabs[i].listId == listId) return views_[i];
  }
  return nullptr;
}

void CTolvaneDlg::ShowAbout() {
  CAboutDlg about(this);
  about.exec();
}

// A checkable item, remembered between runs. The command line's --any-vendor turns it on too.
void CTolvaneDlg::AddEveryMakerAction() {
  everyMakerAction_ = NewMenuAction(MenuCommand::kEveryMaker, this);
  everyMakerAction_->setCheckable(true);
  const bool on =
      logic_.acceptAnyVendor() || WindowSettings().value(kEveryMakerSetting, false).toBool();
  everyMakerAction_->setChecked(on);
  // No job runs yet, so the session may be set from here.
  logic_.SetAcceptAnyVendor(on);
  // The Key menu is made by CreateMenus(); the choice of makers goes after its commands.
  if (auto* menu = menuBar()->findChild<QMenu*>(QStringLiteral("keyMenu"))) {
    menu->addSeparator();
    menu->addAction(everyMakerAction_);
  }
  connect(everyMakerAction_, &QAction::toggled, this, [this](bool checked) {
    WindowSettings().setValue(kEveryMakerSetting, checked);
    // Set on the worker, between jobs, then surveyed again with the new rule.
    model_.Queue(JobCaption(WindowCommand::kRefresh),
                 [this, checked] { logic_.SetAcceptAnyVendor(checked); });
    model_.QueueRefresh();
  });
}

void CTolvaneDlg::EnqueueJob(const std::string& caption, std::function<void()> job) {
  // After each job, on the worker that wrote the state, the metadata icons the lists now name.
  worker_.Enqueue(QString::fromStdString(caption), [this, job = std::move(job)] {
    job();
    QMetaObject::invokeMethod(
        this,
        [this, icons = CollectMetadataIcons(logic_.state())] {
          ShowMetadataIcons(icons, [this](int listId) {
            ReportView* view = ListView(listId);
            return view != nullptr ? view->reportModel() : nullptr;
          });
        },
        Qt::QueuedConnection);
  });
}

void CTolvaneDlg::StopWorker() {
  if (downloadCancel_) downloadCancel_->store(true);
  worker_.Stop();
}

void CTolvaneDlg::PostToWindow(std::function<void()> call) {
  // Dropped by Qt if the window is gone by then.
  QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

bool CTolvaneDlg::RunLater(int delayMs, std::function<void()> call) {
  QTimer::singleShot(delayMs, this, std::move(call));
  return true;
}

void CTolvaneDlg::ShowStatusLine() {
  const StatusLine& line = model_.statusLine();
  statusText_->setText(QString::fromStdString(line.text));
  cancelButton_->setEnabled(line.cancelEnabled);
  cancelButton_->setVisible(line.cancelShown);
}

void CTolvaneDlg::ShowCommandsEnabled() {
  for (const auto& [action, command] : keyActions_) action->setEnabled(model_.Enabled(command));
  const bool choosable = model_.Enabled(MenuCommand::kChooseKey);
  for (QAction* action : KeyChoiceActions()) action->setEnabled(choosable);
}

void CTolvaneDlg::ShowList(int listId) {
  tabs_->setCurrentWidget(ListView(listId));
}

}  // namespace tolvane::ui::qt
