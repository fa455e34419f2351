/*
 * Drives the main window CTolvaneDlg end to end against a simulated key reached through a
 * HidDeviceList session, with WindowLogic answering through locked scripted prompts and a
 * recording shell. The fixture installs the key with a hook that passes every request through a
 * KeyGate. A test can close the gate to hold a job half-way on the worker thread, check that the
 * window stays live, then open it. Tests open the window, which starts a survey, and then act
 * through tabs, double-clicks, menu actions or emitted device events. They wait for the worker to
 * go idle before they check the lists, the status line, the prompts and the shell.
 */
#include "ui/qt/tolvane_dlg.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStringList>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "qt/qt_test_support.h"
#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "support/second_demo_key.h"
#include "transport/combined_port.h"
#include "transport/hid_device_list.h"
#include "ui/qt/about_dlg.h"
#include "ui/qt/device_event_source.h"
#include "ui/qt/report_view.h"

namespace tolvane::ui::qt {
namespace {

using Kind = qt_test::LockedPrompts::Kind;

// The status line while a survey runs; a survey job also passes this text to jobStarted, which is
// how the tests count surveys.
const QString kSurveying = QStringLiteral("Surveying the key…");
const std::string kDemoName = "USB#VID_1915&PID_521F#/sys/devices/pci0000:00/usb1/1-2";
// Differs from the demo key's name in its ids and path, so events naming it match no attached key.
const std::string kOtherName = "USB#VID_1234&PID_5678#/sys/devices/pci0000:00/usb1/1-3";

// The status line once the demo key was surveyed: its name and the time of day.
bool SaysSurveyed(const QString& status) {
  // Static so it is compiled once; the anchors make the whole status line match, ending in the
  // time of day.
  static const QRegularExpression pattern(
      QStringLiteral("^Surveyed Tolvane Demo Key at [0-2][0-9]:[0-5][0-9]:[0-6][0-9]$"));
  return pattern.match(status).hasMatch();
}

// Holds every request the key receives while closed, so a job can be caught half-way.
class KeyGate {
 public:
  // Closing wakes no one; only requests that arrive after it are held.
  void Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  // notify_all releases every request that is held at the gate, not just one.
  void Open() {
    std::lock_guard lock(mutex_);
    closed_ = false;
    changed_.notify_all();
  }
  void PassOrWait() {
    std::unique_lock lock(mutex_);
    // waiting_ mirrors closed_ on entry, so Holding is true only while a request actually sits in
    // the wait; an open gate passes at once and clears it.
    waiting_ = closed_;
    changed_.wait(lock, [&] { return !closed_; });
    waiting_ = false;
  }
  // Tells a test that a job has reached the key and is now held there.
  bool Holding() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool closed_ = false;
  bool waiting_ = false;
};

class TolvaneDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qt_test::App();
    // Tests that need a different key call Install again before Open, which replaces key_ and the
    // session's port.
    Install(simkey::DemoProfile());
  }

  void TearDown() override {
    // The gate is opened first so that a job held in the hook can finish before the window is
    // destroyed.
    gate_->Open();
    window_.reset();
  }

  void Install(simkey::SimKeyConfig config) {
    // The hook holds its own shared_ptr to the gate, so the gate lives as long as the key does; it
    // returns no answer of its own, so each request goes on to the key's normal handling once it
    // passes.
    config.hook = [gate = gate_](const simkey::SimRequest&) -> std::optional<simkey::HookAnswer> {
      gate->PassOrWait();
      return std::nullopt;
    };
    key_ = std::make_shared<simkey::SimulatedKey>(std::move(config));
    session_.SetPort(key_);
    // A 3-second silence limit and a 300-second keepalive budget, generous enough for the
    // simulated key; the silent-key test replaces them with much shorter ones.
    session_.SetLimits({.silenceTimeoutMs = 3000, .keepaliveBudgetMs = 300000});
  }

  // Opens the window; unless told otherwise, waits for the start-up survey to finish.
  void Open(bool waitForSurvey = true) {
    // logic_ and events_ are fixture members declared before window_, so they are destroyed after
    // the window.
    window_ = std::make_unique<CTolvaneDlg>(logic_, &events_);
    window_->resize(1000, 600);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    if (waitForSurvey) {
      ASSERT_TRUE(WaitIdle());
    }
  }

  bool WaitIdle() {
    // Allows 60 seconds instead of WaitFor's default of 20, since a fetch can take longer than a
    // survey.
    return qt_test::WaitFor([&] { return !window_->worker().Busy(); }, 60000);
  }

  model::ReportList& List(int id) { return *logic_.state().ListById(id); }

  // Searches the logic's list, not the view, so it sees rows the view may not show yet; gives -1
  // when no row's first cell equals item.
  int RowWithItem(int listId, const std::string& item) {
    const model::ReportList& list = List(listId);
    for (int row = 0; row < list.RowCount(); ++row) {
      if (list.GetCellText(row, 0) == item) return row;
    }
    return -1;
  }

  // Brings the list's tab forward and double-clicks `row`, or the empty space below the rows
  // for -1; the view must first have caught up with the list.
  void DoubleClick(int listId, int row) {
    ReportView* view = window_->ListView(listId);
    window_->tabs()->setCurrentWidget(view);
    ASSERT_TRUE(
        qt_test::WaitFor([&] { return view->model()->rowCount() == List(listId).RowCount(); }));
    // By default the point is 20 pixels in from the left and 4 above the bottom of the viewport,
    // which is taken to be empty space below the rows.
    QPoint at(20, view->viewport()->height() - 4);
    if (row >= 0) {
      const QModelIndex index = view->model()->index(row, 0);
      view->scrollTo(index);
      at = view->visualRect(index).center();
    } else {
      // Fails the test rather than double-clicking a row by mistake when the rows fill the whole
      // view.
      ASSERT_LT(view->rowAt(at.y()), 0) << "no empty space below the rows";
    }
    // Qt 6.4 needs a plain click on the viewport before a double-click registers.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
  }

  std::shared_ptr<KeyGate> gate_ = std::make_shared<KeyGate>();
  std::shared_ptr<simkey::SimulatedKey> key_;
  qt_test::LockedPrompts prompts_;
  qt_test::LockedShell shell_;
  model::SystemClock clock_;
  transport::HidDeviceList session_;
  // Built after the prompts, shell, clock and session it references, since members are initialized
  // in declaration order.
  WindowLogic logic_{session_, prompts_, shell_, clock_};
  DeviceEventSource events_;
  std::unique_ptr<CTolvaneDlg> window_;
};

TEST_F(TolvaneDlgTest, FourTabsInOrderEachWithItsListAndColumns) {
  Open();
  EXPECT_EQ(window_->windowTitle(), "Tolvane");
  struct Tab {
    const char* caption;
    int listId;
    std::vector<std::string> columns;
  };
  const Tab tabs[] = {
      {"Hardware info", model::kHardwareListId, {"Item", "Value"}},
      {"FIDO2 Certification", model::kFido2ListId, {"Item", "Value"}},
      {"U2F Certification", model::kU2fListId, {"Item", "Value"}},
      {"Security Key info",
       model::kKeyInfoListId,
       {"Tag", "Length", "Value", "Tag Definition", "Value Definition"}},
  };
  QTabWidget* tabWidget = window_->tabs();
  // The four tabs follow this order, and each tab widget is the same ReportView that ListView
  // gives for that tab's list id.
  ASSERT_EQ(tabWidget->count(), 4);
  EXPECT_EQ(tabWidget->currentIndex(), 0);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(tabs[i].caption);
    EXPECT_EQ(tabWidget->tabText(i), tabs[i].caption);
    auto* view = qobject_cast<ReportView*>(tabWidget->widget(i));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view, window_->ListView(tabs[i].listId));
    EXPECT_EQ(view->list().id(), tabs[i].listId);
    ASSERT_EQ(view->model()->columnCount(), static_cast<int>(tabs[i].columns.size()));
    for (int c = 0; c < view->model()->columnCount(); ++c) {
      EXPECT_EQ(view->model()->headerData(c, Qt::Horizontal).toString().toStdString(),
                tabs[i].columns[c]);
    }
  }
}

TEST_F(TolvaneDlgTest, SwitchingTabsShowsThatTabsListOnly) {
  Open();
  const int order[] = {model::kHardwareListId, model::kFido2ListId, model::kU2fListId,
                       model::kKeyInfoListId};
  // Visiting tabs both forward and back shows that only the current tab's view is visible each
  // time.
  for (int tab : {3, 0, 2, 1, 0}) {
    SCOPED_TRACE(tab);
    window_->tabs()->setCurrentIndex(tab);
    QCoreApplication::processEvents();
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(window_->ListView(order[i])->isVisible(), i == tab) << order[i];
    }
  }
}

TEST_F(TolvaneDlgTest, StartUpSurveyFillsTheListsAndSaysSoInTheStatusLine) {
  Open();
  EXPECT_EQ(List(model::kHardwareListId).GetCellText(0, 0), "Device name");
  EXPECT_EQ(List(model::kFido2ListId).GetCellText(0, 0), model::kTipsItem);
  EXPECT_GT(List(model::kKeyInfoListId).RowCount(), 0);
  ASSERT_TRUE(qt_test::WaitFor([&] {
    return window_->ListView(model::kHardwareListId)->model()->rowCount() ==
           List(model::kHardwareListId).RowCount();
  }));
  EXPECT_TRUE(SaysSurveyed(window_->statusText()->text()))
      << window_->statusText()->text().toStdString();
  // The cancel button is shown only while a job can be cancelled, so it is hidden once the
  // start-up survey has ended.
  EXPECT_FALSE(window_->cancelButton()->isVisible());
}

TEST_F(TolvaneDlgTest, KeyThatDoesNotAnswerIsToldInTheStatusLineNotInABox) {
  Install([] {
    simkey::SimKeyConfig config = simkey::DemoProfile();
    config.faults.silenceForever = true;
    return config;
  }());
  // A 200 ms silence limit lets the survey give up quickly on the silent key.
  session_.SetLimits({.silenceTimeoutMs = 200, .keepaliveBudgetMs = 1000});
  Open();
  EXPECT_EQ(window_->statusText()->text(), QStringLiteral("The key did not answer."));
  // The failure appears only in the status line; no message of any kind was raised.
  EXPECT_TRUE(prompts_.Messages().empty());

  // The key answers again at its next plug-in, and the line says it was surveyed.
  key_->UpdateConfig([](simkey::SimKeyConfig& config) { config.faults.silenceForever = false; });
  QSignalSpy started(&window_->worker(), &DeviceWorker::jobStarted);
  emit events_.deviceChanged(kDeviceArrival, QString::fromStdString(kDemoName));
  // The arrival starts exactly one job, the survey, which now reaches the answering key.
  ASSERT_TRUE(qt_test::WaitFor([&] { return started.count() == 1; }));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(List(model::kHardwareListId).GetCellText(4, 0), "IDentify");
  EXPECT_TRUE(SaysSurveyed(window_->statusText()->text()))
      << window_->statusText()->text().toStdString();
}

// Another maker's key: the status line says why nothing was surveyed; the menu item takes the
// key, surveys it and is remembered for the next window.
TEST_F(TolvaneDlgTest, OtherMakersKeyIsExplainedAndTakenFromTheMenu) {
  // Clears any setting left by an earlier run so that the window starts with the item unchecked.
  QSettings(QStringLiteral("Tolvane"), QStringLiteral("Tolvane")).remove("keysOfEveryMaker");
  Install([] {
    simkey::SimKeyConfig config = simkey::DemoProfile();
    config.interfaces[0].info.vendorId = 0x1234;
    config.interfaces[0].info.productId = 0x5678;
    return config;
  }());
  Open();
  EXPECT_EQ(List(model::kHardwareListId).RowCount(), 0);
  EXPECT_EQ(window_->statusText()->text(),
            QStringLiteral("No FIDO key found.\n1234:5678 \"Tolvane Demo Key\" is another "
                           "maker's key: choose \"Keys of every maker\" in the menu"));

  QAction* everyMaker = window_->everyMakerAction();
  ASSERT_NE(everyMaker, nullptr);
  const auto* keyMenu = window_->menuBar()->findChild<QMenu*>(QStringLiteral("keyMenu"));
  ASSERT_NE(keyMenu, nullptr);
  EXPECT_TRUE(keyMenu->actions().contains(everyMaker));
  EXPECT_TRUE(everyMaker->isCheckable());
  EXPECT_FALSE(everyMaker->isChecked());
  everyMaker->trigger();
  // Busy alone can still be false before the triggered job starts, so the wait also needs rows in
  // the hardware list.
  ASSERT_TRUE(qt_test::WaitFor(
      [&] { return !window_->worker().Busy() && List(model::kHardwareListId).RowCount() > 0; }));
  ASSERT_TRUE(WaitIdle());
  const model::ReportList& hardware = List(model::kHardwareListId);
  // Row 1's value is the other maker's vendor id, now taken as a key, and the maker-specific rows
  // close the list.
  EXPECT_EQ(hardware.GetCellText(1, 1), "1234");
  EXPECT_EQ(hardware.GetCellText(hardware.RowCount() - 1, 0), survey::kMakerSpecificRowsCaption);
  EXPECT_TRUE(SaysSurveyed(window_->statusText()->text()))
      << window_->statusText()->text().toStdString();

  // The next window starts with the item on.
  window_.reset();
  Open();
  EXPECT_TRUE(window_->everyMakerAction()->isChecked());
  EXPECT_GT(List(model::kHardwareListId).RowCount(), 0);
  // Removed again so this setting does not leak into other tests or runs.
  QSettings(QStringLiteral("Tolvane"), QStringLiteral("Tolvane")).remove("keysOfEveryMaker");
}

TEST_F(TolvaneDlgTest, NoKeyAtAllSaysSoInTheStatusLine) {
  Install([] {
    simkey::SimKeyConfig config = simkey::DemoProfile();
    // With no interfaces, the session offers no device at all.
    config.interfaces.clear();
    return config;
  }());
  Open();
  EXPECT_EQ(window_->statusText()->text(), QStringLiteral("No FIDO key found."));
}

struct FetchCase {
  const char* name;
  int listId;
  bool asksPin;
  std::vector<std::string> expectedItems;  // in this order, not necessarily adjacent
  const char* doneStatus;                  // the status line after, up to the time of day
};

class TolvaneDlgFetchTest : public TolvaneDlgTest,
                            public ::testing::WithParamInterface<FetchCase> {};

TEST_P(TolvaneDlgFetchTest, DoubleClickOnTipsRendersTheCertificate) {
  const FetchCase& c = GetParam();
  Open();
  prompts_.ScriptAnswer(true);
  prompts_.ScriptPin("123456");
  // The scripted answers cover the question asked at the tips row and, for FIDO2, the PIN.
  DoubleClick(c.listId, RowWithItem(c.listId, model::kTipsItem));
  ASSERT_TRUE(qt_test::WaitFor([&] { return RowWithItem(c.listId, "Base64 encode") >= 0; }, 60000));
  ASSERT_TRUE(WaitIdle());

  EXPECT_EQ(prompts_.TextsOf(Kind::kQuestion), std::vector<std::string>{model::kTipsText});
  EXPECT_EQ(prompts_.TextsOf(Kind::kPin).size(), c.asksPin ? 1u : 0u);
  EXPECT_TRUE(prompts_.TextsOf(Kind::kError).empty());
  EXPECT_TRUE(prompts_.TextsOf(Kind::kWarning).empty());
  int last = -1;
  // Each expected item must sit below the one before it; an item that is missing gives -1 and
  // fails.
  for (const std::string& item : c.expectedItems) {
    const int row = RowWithItem(c.listId, item);
    EXPECT_GT(row, last) << item;
    last = std::max(last, row);
  }
  // The window shows every row the fetch wrote.
  ReportView* view = window_->ListView(c.listId);
  ASSERT_TRUE(
      qt_test::WaitFor([&] { return view->model()->rowCount() == List(c.listId).RowCount(); }));
  const QModelIndex base64 = view->model()->index(RowWithItem(c.listId, "Base64 encode"), 0);
  EXPECT_EQ(base64.data().toString(), "Base64 encode");
  EXPECT_FALSE(view->model()->index(base64.row(), 1).data().toString().isEmpty());
  // The status line says how the fetch ended, as it does after a survey.
  const QRegularExpression done(QStringLiteral("^%1 at [0-2][0-9]:[0-5][0-9]:[0-6][0-9]$")
                                    .arg(QRegularExpression::escape(c.doneStatus)));
  EXPECT_TRUE(done.match(window_->statusText()->text()).hasMatch())
      << window_->statusText()->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Fetches, TolvaneDlgFetchTest,
    ::testing::Values(FetchCase{"Fido2",
                                model::kFido2ListId,
                                true,
                                {model::kTipsItem, "Version", "Serial number", "Issuer",
                                 "Public key", "Base64 encode"},
                                "Fetched 1 FIDO2 certificate from Tolvane Demo Key"},
                      FetchCase{"U2f",
                                model::kU2fListId,
                                false,
                                {model::kTipsItem, "Version", "Serial number", "Issuer",
                                 "Public key", "Base64 encode", "Verify Result"},
                                "Fetched 1 U2F certificate from Tolvane Demo Key"}),
    [](const ::testing::TestParamInfo<FetchCase>& param) { return param.param.name; });

TEST_F(TolvaneDlgTest, DoubleClicksElsewhereDoNothing) {
  Open();
  const auto fido2 = List(model::kFido2ListId).Snapshot();
  const auto u2f = List(model::kU2fListId).Snapshot();
  const auto hardware = List(model::kHardwareListId).Snapshot();

  // None of these double-clicks hits the tips row: the empty space below the rows, the blank row
  // under the U2F tips, and the hardware "Device name" row.
  DoubleClick(model::kFido2ListId, -1);
  DoubleClick(model::kU2fListId, -1);
  DoubleClick(model::kU2fListId, 1);  // the blank row under the tips
  DoubleClick(model::kHardwareListId, 0);
  // The hardware rows fill the view, leaving no empty space to click; the view's own test
  // covers how a miss becomes -1.
  window_->OnListDoubleClicked(model::kHardwareListId, -1);
  ASSERT_TRUE(WaitIdle());

  EXPECT_TRUE(prompts_.Messages().empty());
  EXPECT_TRUE(shell_.Opened().empty());
  EXPECT_EQ(List(model::kFido2ListId).Snapshot(), fido2);
  EXPECT_EQ(List(model::kU2fListId).Snapshot(), u2f);
  EXPECT_EQ(List(model::kHardwareListId).Snapshot(), hardware);
  // No job ran, so the survey's status line stays.
  EXPECT_TRUE(SaysSurveyed(window_->statusText()->text()))
      << window_->statusText()->text().toStdString();
}

TEST_F(TolvaneDlgTest, AaguidRowOpensTheMetadataExplorer) {
  Open();
  int row = -1;
  for (int i = 0; i < List(model::kHardwareListId).RowCount(); ++i) {
    // rfind from position 0 tests whether the value starts with "aaguid"; the loop keeps the last
    // such row.
    if (List(model::kHardwareListId).GetCellText(i, 1).rfind("aaguid", 0) == 0) row = i;
  }
  ASSERT_GE(row, 0);
  DoubleClick(model::kHardwareListId, row);
  ASSERT_TRUE(qt_test::WaitFor([&] { return !shell_.Opened().empty(); }));
  EXPECT_NE(
      shell_.Opened()[0].find("/fido-mds-explorer/?aaguid=7d1f3c52-a84e-4b21-9c0d-6e15f293b840"),
      std::string::npos)
      << shell_.Opened()[0];
}

TEST_F(TolvaneDlgTest, WindowStaysLiveWhileTheKeyIsSlowAndIgnoresDoubleClicks) {
  // The gate is closed before the window opens, so the start-up survey blocks on its first request
  // to the key.
  gate_->Close();
  Open(/*waitForSurvey=*/false);
  ASSERT_TRUE(qt_test::WaitFor([&] { return gate_->Holding(); }));
  ASSERT_TRUE(window_->worker().Busy());
  EXPECT_EQ(window_->statusText()->text(), kSurveying);

  // Timers fire and tabs switch while the survey waits on the key.
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(5);
  // Ticks from a fresh 5 ms timer show the GUI event loop keeps turning while the worker waits.
  EXPECT_TRUE(qt_test::WaitFor([&] { return ticks >= 3; }));
  window_->tabs()->setCurrentIndex(3);
  QCoreApplication::processEvents();
  EXPECT_TRUE(window_->ListView(model::kKeyInfoListId)->isVisible());
  EXPECT_FALSE(window_->ListView(model::kHardwareListId)->isVisible());

  // The survey wrote the tips row before it reached the key; a double-click on it is ignored.
  ASSERT_TRUE(window_->worker().Busy());
  ASSERT_EQ(RowWithItem(model::kFido2ListId, model::kTipsItem), 0);
  prompts_.ScriptAnswer(true);
  prompts_.ScriptPin("123456");
  // The scripted answers are there to be used if the double-click were acted on; after the gate
  // opens, no prompt was used and the FIDO2 list still holds only its tips row.
  DoubleClick(model::kFido2ListId, 0);
  ASSERT_TRUE(window_->worker().Busy());

  gate_->Open();
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(prompts_.Messages().empty());
  EXPECT_EQ(List(model::kFido2ListId).RowCount(), 1);
  EXPECT_TRUE(SaysSurveyed(window_->statusText()->text()))
      << window_->statusText()->text().toStdString();
}

TEST_F(TolvaneDlgTest, TouchPromptOffersCancelWhichEndsTheFetch) {
  Install([] {
    simkey::SimKeyConfig config = simkey::DemoProfile();
    // Ten minutes, far longer than the wait for the cancel button, so only Cancel can end the
    // fetch.
    config.touchDelayMs = 600000;  // a user who never touches the key
    return config;
  }());
  Open();
  prompts_.ScriptAnswer(true);
  prompts_.ScriptPin("123456");
  DoubleClick(model::kFido2ListId, 0);

  QPushButton* cancel = window_->cancelButton();
  ASSERT_TRUE(qt_test::WaitFor([&] { return cancel->isVisible(); }, 60000));
  EXPECT_EQ(window_->statusText()->text(),
            QStringLiteral("Touch your security key or verify your fingerprint…"));
  QTest::mouseClick(cancel, Qt::LeftButton);

  ASSERT_TRUE(WaitIdle());
  EXPECT_FALSE(cancel->isVisible());
  EXPECT_EQ(window_->statusText()->text(), QStringLiteral("Cancelled."));
  // The cancelled makeCredential leaves only the tips row, without a message.
  EXPECT_EQ(List(model::kFido2ListId).RowCount(), 1);
  EXPECT_TRUE(prompts_.TextsOf(Kind::kError).empty());
  bool cancelSent = false;
  for (const simkey::SimRequest& request : key_->Requests()) {
    // Looks in the key's recorded requests for either of two command codes to see that the cancel
    // reached the key.
    if (request.command == 0x91 || request.command == 0x11) cancelSent = true;
  }
  EXPECT_TRUE(cancelSent);
}

TEST_F(TolvaneDlgTest, DeviceEventsSurveyOnceEachAndDropRepeats) {
  Open();
  QSignalSpy started(&window_->worker(), &DeviceWorker::jobStarted);
  // Counts only the jobs that started as surveys, by the status text they carry.
  auto surveys = [&] {
    int n = 0;
    for (const auto& args : started) n += args.at(0).toString() == kSurveying ? 1 : 0;
    return n;
  };

  // Arrival, the same arrival again (a second delivery), then a removal of another device:
  // the repeat is dropped, so the removal's survey is the second one to start.
  emit events_.deviceChanged(kDeviceArrival, QString::fromStdString(kDemoName));
  emit events_.deviceChanged(kDeviceArrival, QString::fromStdString(kDemoName));
  EXPECT_TRUE(started.isEmpty()) << "the survey waits a second";
  // Only one survey follows the two identical arrivals.
  ASSERT_TRUE(qt_test::WaitFor([&] { return surveys() == 1; }));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(List(model::kHardwareListId).GetCellText(0, 0), "Device name");

  emit events_.deviceChanged(kDeviceRemoveComplete, QString::fromStdString(kOtherName));
  ASSERT_TRUE(qt_test::WaitFor([&] { return surveys() >= 2; }));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(surveys(), 2);
  // The removal is recorded as the last device event even though its survey found no key.
  EXPECT_EQ(logic_.state().LastDeviceEvent, kDeviceRemoveComplete);
  // The removal's ids match no attached key, so that survey found none.
  EXPECT_EQ(List(model::kHardwareListId).RowCount(), 0);

  // Another event type in between lets the next removal through; a short name sets the last
  // event but runs nothing.
  emit events_.deviceChanged(0x0007, QString());
  emit events_.deviceChanged(kDeviceRemoveComplete, QString::fromStdString(kDemoName));
  emit events_.deviceChanged(kDeviceArrival, QStringLiteral("VID_1915&PID_521F#short"));
  // Set at once by the short name's arrival, even though that arrival starts no survey.
  EXPECT_EQ(logic_.state().LastDeviceEvent, kDeviceArrival);
  ASSERT_TRUE(qt_test::WaitFor([&] { return surveys() >= 3; }));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(List(model::kHardwareListId).GetCellText(0, 0), "Device name");
  emit events_.deviceChanged(kDeviceRemoveComplete, QString::fromStdString(kOtherName));
  // This removal follows the arrival, so it is not a repeat; the count ending at exactly four
  // shows that the short-name arrival added no survey.
  ASSERT_TRUE(qt_test::WaitFor([&] { return surveys() >= 4; }));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(surveys(), 4);
}

// Two keys: the Key menu lists both, the shown one checked; choosing the other surveys it, and
// when it is pulled out the window moves back to the first.
TEST_F(TolvaneDlgTest, KeyMenuListsTheKeysAndSurveysTheChosenOne) {
  auto second = test_support::SecondDemoKey("Second & Last");
  test_support::PlugBoth(session_, key_, second);
  Open();
  auto items = [&] {
    QStringList texts;
    for (const QAction* action : window_->KeyChoiceActions()) {
      texts << action->text() + (action->isChecked() ? QStringLiteral(" [x]") : QString());
    }
    return texts;
  };
  // Menu texts number the keys with "&1" and "&2" mnemonics and double the '&' in a key's name so
  // it is not read as a mnemonic; only the shown key is checked.
  EXPECT_EQ(items(), (QStringList{QStringLiteral("&1 Tolvane Demo Key — sim:0 [x]"),
                                  QStringLiteral("&2 Second && Last — S-2")}));
  auto* keyMenu = window_->menuBar()->findChild<QMenu*>(QStringLiteral("keyMenu"));
  ASSERT_NE(keyMenu, nullptr);
  EXPECT_TRUE(keyMenu->actions().contains(window_->KeyChoiceActions().value(1)));

  QSignalSpy started(&window_->worker(), &DeviceWorker::jobStarted);
  window_->KeyChoiceActions().value(1)->trigger();
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(started.count(), 1);
  EXPECT_EQ(started.at(0).at(0).toString(), kSurveying);
  EXPECT_EQ(List(model::kHardwareListId).GetCellText(0, 1), "Second & Last");
  EXPECT_TRUE(window_->statusText()->text().startsWith(QStringLiteral("Surveyed Second & Last")));
  ASSERT_TRUE(qt_test::WaitFor([&] {
    return items() == QStringList{QStringLiteral("&1 Tolvane Demo Key — sim:0"),
                                  QStringLiteral("&2 Second && Last — S-2 [x]")};
  }));

  // The second key is unplugged and its removal announced; the survey that follows moves back to
  // the first key, the only one left in the menu.
  second->Unplug();
  emit events_.deviceChanged(kDeviceRemoveComplete,
                             QStringLiteral("USB#VID_1915&PID_0407#/sys/devices/usb1/1-3"));
  ASSERT_TRUE(qt_test::WaitFor([&] { return started.count() == 2; }));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(List(model::kHardwareListId).GetCellText(0, 1), "Tolvane Demo Key");
  ASSERT_TRUE(qt_test::WaitFor(
      [&] { return items() == QStringList{QStringLiteral("&1 Tolvane Demo Key — sim:0 [x]")}; }));
}

TEST_F(TolvaneDlgTest, DeviceEventDuringAJobIsHandledAfterIt) {
  Open();
  // Closed only after the start-up survey ended, so the fetch that follows is the job held at the
  // gate.
  gate_->Close();
  prompts_.ScriptAnswer(true);
  prompts_.ScriptPin("123456");
  DoubleClick(model::kFido2ListId, 0);
  ASSERT_TRUE(qt_test::WaitFor([&] { return gate_->Holding(); }));
  QSignalSpy started(&window_->worker(), &DeviceWorker::jobStarted);
  emit events_.deviceChanged(kDeviceArrival, QString::fromStdString(kDemoName));
  // After its one-second pause the survey waits behind the fetch.
  ASSERT_TRUE(qt_test::WaitFor([&] { return window_->worker().QueuedJobs() == 1; }));
  EXPECT_TRUE(started.isEmpty());
  gate_->Open();
  ASSERT_TRUE(qt_test::WaitFor([&] { return started.count() == 1; }, 60000));
  EXPECT_EQ(started.at(0).at(0).toString(), kSurveying);
  ASSERT_TRUE(WaitIdle());
}

TEST_F(TolvaneDlgTest, AboutBoxOpensFromTheHelpMenu) {
  Open();
  QAction* about = window_->aboutAction();
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->text(), "&About Tolvane...");
  bool inMenuBar = false;
  for (QAction* menu : window_->menuBar()->actions()) {
    if (menu->menu() && menu->menu()->actions().contains(about)) inMenuBar = true;
  }
  EXPECT_TRUE(inMenuBar);

  bool shown = false;
  // Armed before the trigger because the About box runs its own modal loop: trigger returns only
  // after the callback has clicked OK, so shown is already set when it is checked.
  qt_test::WhenModal<CAboutDlg>([&](CAboutDlg* box) {
    shown = true;
    EXPECT_EQ(box->windowTitle(), "About Tolvane");
    auto* version = box->findChild<QLabel*>("versionLabel");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), "Tolvane, Version 1.0");
    auto* ok = box->findChild<QPushButton*>("okButton");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "OK");
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  about->trigger();
  EXPECT_TRUE(shown);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace tolvane::ui::qt
