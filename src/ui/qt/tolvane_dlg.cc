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
#include "ui/qt/metadata_icons.h"
#include "ui/qt/report_model.h"
#include "ui/qt/report_view.h"
#include "ui/survey_status.h"

namespace tolvane::ui::qt {
namespace {

constexpr const auto& kTabs = model::kReportTabs;

// The pause between a device event and its survey, so the key has settled.
constexpr int kSurveyDelayMs = 1000;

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
      aboutAction_(new QAction(QStringLiteral("&About Tolvane..."), this)) {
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
  connect(cancelButton_, &QPushButton::clicked, this, &CTolvaneDlg::OnCancelClicked);
  statusBar()->addWidget(statusText_, 1);
  statusBar()->addPermanentWidget(cancelButton_);
  statusBar()->setSizeGripEnabled(true);

  connect(&worker_, &DeviceWorker::jobStarted, this, &CTolvaneDlg::OnJobStarted);
  connect(&worker_, &DeviceWorker::jobFinished, this, &CTolvaneDlg::OnJobFinished);

  // Touch requests arrive on the worker thread, several a second while the key waits.
  logic_.SetTouchObserver([this] {
    QMetaObject::invokeMethod(this, &CTolvaneDlg::OnTouchNeeded, Qt::QueuedConnection);
  });

  // A fingerprint request, and the key's keepalives while it reads one: from the worker thread.
  logic_.SetStatusObserver([this](const std::string& text) {
    QMetaObject::invokeMethod(
        this, [this, status = QString::fromStdString(text)] { OnUserActionNeeded(status); },
        Qt::QueuedConnection);
  });

  // Like the touch requests, from the worker thread; the box shows on the GUI thread.
  logic_.SetOpenFailedObserver([this](const OpenFailure& failure) {
    QMetaObject::invokeMethod(
        this, [this, failure] { ShowOpenFailure(failure); }, Qt::QueuedConnection);
  });

  if (events != nullptr) {
    connect(events, &DeviceEventSource::deviceChanged, this, &CTolvaneDlg::OnDeviceChange);
  }

  QSize size = PreferredSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    size = size.boundedTo(screen->availableGeometry().size());
  }
  resize(size);

  // A key that did not answer is said in the status line, not in a box at every plug-in.
  logic_.SetWarnWhenKeyDidNotAnswer(false);

  logic_.state().LastDeviceEvent = 0;
  QueueRefresh();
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

void CTolvaneDlg::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  logic_.Shutdown(worker_.Busy(), [this] {
    if (downloadCancel_) downloadCancel_->store(true);
    worker_.Stop();
  });
}

void CTolvaneDlg::ShowAbout() {
  CAboutDlg about(this);
  about.exec();
}

void CTolvaneDlg::OnListDoubleClicked(int listId, int row) {
  if (worker_.Busy() || shutDown_) return;
  const RowCommand command = logic_.CommandAtRow(listId, row);
  if (command.command == WindowCommand::kNone) return;
  QueueCommand(command);
}

void CTolvaneDlg::QueueCommand(const RowCommand& command) {
  Queue(QString::fromStdString(JobCaption(command.command)), [this, command] {
    const QString status = QString::fromStdString(logic_.Run(command, Now, "\n"));
    // Posted before the worker reports the job done, so it is there when the line is redrawn.
    QMetaObject::invokeMethod(
        this, [this, status] { closingStatus_ = status; }, Qt::QueuedConnection);
  });
}

void CTolvaneDlg::OnDeviceChange(quint32 eventType, const QString& interfaceName) {
  if (shutDown_) return;
  if (!logic_.OnDeviceChange(eventType, 0)) return;
  const DeviceEventTarget target =
      WindowLogic::ParseDeviceEvent(eventType, interfaceName.toStdString());
  if (!target.survey) return;
  QTimer::singleShot(kSurveyDelayMs, this, [this, target] { QueueSurvey(target); });
}

void CTolvaneDlg::QueueRefresh(const QString& doneStatus) {
  QueueSurveyJob([this] { return logic_.Refresh(); }, doneStatus);
}

void CTolvaneDlg::QueueSurvey(const DeviceEventTarget& target) {
  QueueSurveyJob([this, target] { return logic_.SurveyDeviceEvent(target); }, {});
}

void CTolvaneDlg::QueueSurveyJob(std::function<survey::SurveyOutcome()> survey,
                                 const QString& doneStatus) {
  Queue(QString::fromStdString(JobCaption(WindowCommand::kRefresh)),
        [this, survey = std::move(survey), doneStatus] {
          QString status = QString::fromStdString(logic_.SurveyStatus(survey(), Now(), "\n"));
          // What the command that asked for this survey did comes first.
          if (!doneStatus.isEmpty()) status = doneStatus + '\n' + status;
          // Posted before the worker reports the job done, so it is there when the line is
          // redrawn.
          QMetaObject::invokeMethod(
              this, [this, status] { closingStatus_ = status; }, Qt::QueuedConnection);
        });
}

// A checkable item, remembered between runs. The command line's --any-vendor turns it on too.
void CTolvaneDlg::AddEveryMakerAction() {
  everyMakerAction_ = new QAction(QStringLiteral("Keys of every &maker"), this);
  everyMakerAction_->setObjectName(QStringLiteral("everyMakerAction"));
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
    Queue(QString::fromStdString(JobCaption(WindowCommand::kRefresh)),
          [this, checked] { logic_.SetAcceptAnyVendor(checked); });
    QueueRefresh();
  });
}

void CTolvaneDlg::Queue(const QString& status, std::function<void()> job) {
  if (shutDown_) return;
  // After each job, on the worker that wrote the state, the metadata icons the lists now name
  // and the keys the last survey found.
  worker_.Enqueue(status, [this, job = std::move(job)] {
    job();
    QMetaObject::invokeMethod(
        this,
        [this, icons = CollectMetadataIcons(logic_.state()), keys = logic_.PresentKeys()] {
          ShowMetadataIcons(icons, [this](int listId) {
            ReportView* view = ListView(listId);
            return view != nullptr ? view->reportModel() : nullptr;
          });
          ShowKeys(keys);
        },
        Qt::QueuedConnection);
  });
}

void CTolvaneDlg::OnJobStarted(const QString& status) {
  SetKeyActionsEnabled(false);
  cancelled_ = false;
  statusBeforeJob_ = statusText_->text();
  // A job without a status of its own (the metadata loaded at start) leaves the line as it is.
  if (!status.isEmpty()) statusText_->setText(status);
  cancelButton_->hide();
  cancelButton_->setEnabled(true);
}

void CTolvaneDlg::OnJobFinished() {
  // A job with nothing to say (the metadata loaded at start, a certificate opened) gives the
  // line back as it found it, rather than leaving it blank.
  const QString closing = closingStatus_.isEmpty() ? statusBeforeJob_ : closingStatus_;
  statusText_->setText(cancelled_ ? QString::fromUtf8(kCancelledText) : closing);
  closingStatus_.clear();
  statusBeforeJob_.clear();
  cancelled_ = false;
  cancelButton_->hide();
  SetKeyActionsEnabled(true);
}

void CTolvaneDlg::OnTouchNeeded() {
  OnUserActionNeeded(QString::fromUtf8(kTouchText));
}

void CTolvaneDlg::OnUserActionNeeded(const QString& status) {
  // A request queued just before its job ended must not bring the button back.
  if (!worker_.Busy() || !cancelButton_->isEnabled()) return;
  statusText_->setText(status);
  cancelButton_->show();
}

void CTolvaneDlg::OnCancelClicked() {
  if (downloadCancel_) {
    downloadCancel_->store(true);
  } else {
    logic_.RequestCancel();
  }
  cancelled_ = true;
  // Stays visible but inert until the job ends, so a second click sends nothing more.
  cancelButton_->setEnabled(false);
  statusText_->setText(QString::fromUtf8(kCancellingText));
}

}  // namespace tolvane::ui::qt
