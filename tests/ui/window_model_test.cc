// The window model both windows share, driven through a fake view whose worker runs each job
// when the test says so: the guards, the status line around jobs, Cancel, the surveys after a
// device event, the Key menu's keys and the menu commands' states.

#include "ui/window_model.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "support/fake_ports.h"
#include "support/second_demo_key.h"
#include "transport/combined_port.h"
#include "transport/hid_device_list.h"
#include "ui/job_status.h"

namespace tolvane::ui {
namespace {

constexpr TimeOfDay kAt{1, 2, 3};
const std::string kSurveyed = "Surveyed Tolvane Demo Key at 01:02:03";
const std::string kDemoName = "USB#VID_1915&PID_521F#/sys/devices/pci0000:00/usb1/1-2";

// What a toolkit would do, recorded; the worker is a queue the test runs by hand.
class FakeView : public WindowView {
 public:
  struct Job {
    std::string caption;
    std::function<void()> run;
  };

  void EnqueueJob(const std::string& caption, std::function<void()> job) override {
    jobs.push_back({caption, std::move(job)});
  }
  void StopWorker() override {
    ++stops;
    jobs.clear();
  }
  void PostToWindow(std::function<void()> call) override { posted.push_back(std::move(call)); }
  bool RunLater(int delayMs, std::function<void()> call) override {
    if (refuseTimers) return false;
    timers.emplace_back(delayMs, std::move(call));
    return true;
  }
  void ShowStatusLine() override { shownLines.push_back(model->statusLine()); }
  void ShowCommandsEnabled() override {
    refreshShownEnabled.push_back(model->Enabled(MenuCommand::kRefresh));
  }
  void ShowKeyChoices(const std::vector<KeyEntry>& keys) override { keyMenus.push_back(keys); }
  void ShowList(int listId) override { listsShown.push_back(listId); }
  void ShowOpenFailure(const OpenFailure& failure) override { failures.push_back(failure); }

  // The worker's next job as a toolkit runs it: started, run, finished on the window's thread.
  void StartNext() {
    ASSERT_FALSE(jobs.empty());
    current = std::move(jobs.front());
    jobs.pop_front();
    model->OnJobStarted(current.caption);
  }
  void RunCurrent() { current.run(); }
  void FinishCurrent() { model->OnJobFinished(); }
  void RunAll() {
    while (!jobs.empty()) {
      StartNext();
      RunCurrent();
      FinishCurrent();
    }
  }
  void RunPosted() {
    std::vector<std::function<void()>> calls = std::move(posted);
    posted.clear();
    for (const auto& call : calls) call();
  }

  WindowModel* model = nullptr;
  std::deque<Job> jobs;
  Job current;
  std::vector<std::function<void()>> posted;
  std::vector<std::pair<int, std::function<void()>>> timers;
  bool refuseTimers = false;
  int stops = 0;
  std::vector<StatusLine> shownLines;
  std::vector<bool> refreshShownEnabled;
  std::vector<std::vector<KeyEntry>> keyMenus;
  std::vector<int> listsShown;
  std::vector<OpenFailure> failures;
};

class WindowModelTest : public ::testing::Test {
 protected:
  WindowModelTest() {
    simkey::SimKeyConfig config = simkey::DemoProfile();
    // Long enough for the key to send keepalives while it waits, short enough for a test.
    config.touchDelayMs = 400;
    key_ = std::make_shared<simkey::SimulatedKey>(std::move(config));
    session_.SetPort(key_);
    view_.model = &model_;
  }
  ~WindowModelTest() override { model_.Shutdown(); }

  // Start and the first survey run to their end.
  void StartIdle() {
    model_.Start();
    view_.RunAll();
    ASSERT_EQ(model_.statusLine().text, kSurveyed);
  }

  int RowOf(int listId, const std::string& item, int column = 0) {
    const model::ReportList& list = *logic_.state().ListById(listId);
    for (int row = 0; row < list.RowCount(); ++row) {
      if (list.GetCellText(row, column).rfind(item, 0) == 0) return row;
    }
    return -1;
  }

  std::shared_ptr<simkey::SimulatedKey> key_;
  transport::HidDeviceList session_;
  test_support::FakePorts ports_;
  WindowLogic logic_{session_, ports_.prompts, ports_.shell, ports_.clock};
  FakeView view_;
  WindowModel model_{logic_, view_, [] { return kAt; }, "\n"};
};

TEST_F(WindowModelTest, FirstSurveyShowsItsCaptionWhileItRunsAndItsOutcomeAfter) {
  model_.Start();
  EXPECT_TRUE(model_.Busy());
  ASSERT_EQ(view_.jobs.size(), 1u);
  EXPECT_EQ(view_.jobs[0].caption, JobCaption(WindowCommand::kRefresh));

  view_.StartNext();
  EXPECT_EQ(model_.statusLine().text, JobCaption(WindowCommand::kRefresh));
  EXPECT_FALSE(model_.Enabled(MenuCommand::kRefresh));
  view_.RunCurrent();
  EXPECT_EQ(model_.SurveysStarted(), 1);
  view_.FinishCurrent();

  EXPECT_FALSE(model_.Busy());
  EXPECT_EQ(model_.statusLine().text, kSurveyed);
  EXPECT_FALSE(model_.statusLine().cancelShown);
  // The menus were told at the start and at the end, with the state of each moment.
  EXPECT_EQ(view_.refreshShownEnabled, (std::vector<bool>{false, true}));
  // The survey warns in the status line, never in a box.
  EXPECT_TRUE(ports_.prompts.messages.empty());
  ASSERT_EQ(view_.keyMenus.size(), 1u);
  ASSERT_EQ(model_.keys().size(), 1u);
  EXPECT_TRUE(model_.keys()[0].shown);
}

// Which menu items are on in each job state: those that read the lists or reach the key wait
// for the running job; nothing is on once the window is shut down.
TEST_F(WindowModelTest, MenuCommandsFollowTheJobState) {
  const struct {
    MenuCommand command;
    bool whileBusy;
  } cases[] = {
      {MenuCommand::kSaveReport, false},
      {MenuCommand::kSaveCertificate, false},
      {MenuCommand::kLoadMetadata, false},
      {MenuCommand::kUpdateMetadata, false},
      {MenuCommand::kRefresh, false},
      {MenuCommand::kFetchFido2, false},
      {MenuCommand::kFetchU2f, false},
      {MenuCommand::kChooseKey, false},
      {MenuCommand::kSaveDiagnostics, false},
      {MenuCommand::kRecord, false},
      {MenuCommand::kQuit, true},
      {MenuCommand::kExit, true},
      {MenuCommand::kCopy, true},
      {MenuCommand::kEveryMaker, true},
      {MenuCommand::kAbout, true},
  };
  model_.Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(MenuItemOf(c.command).name);
    EXPECT_EQ(model_.Enabled(c.command), c.whileBusy);
  }
  view_.RunAll();
  for (const auto& c : cases) {
    SCOPED_TRACE(MenuItemOf(c.command).name);
    EXPECT_TRUE(model_.Enabled(c.command));
  }
  model_.Shutdown();
  for (const auto& c : cases) {
    SCOPED_TRACE(MenuItemOf(c.command).name);
    EXPECT_FALSE(model_.Enabled(c.command));
  }
}

TEST(WindowMenuTest, ShortcutTexts) {
  EXPECT_EQ(ShortcutText(MenuItemOf(MenuCommand::kSaveReport).shortcut), "Ctrl+S");
  EXPECT_EQ(ShortcutText(MenuItemOf(MenuCommand::kRefresh).shortcut), "F5");
  EXPECT_EQ(ShortcutText(MenuItemOf(MenuCommand::kFetchFido2).shortcut), "");
}

TEST_F(WindowModelTest, CommandsWhileAJobRunsAreIgnored) {
  StartIdle();
  model_.Refresh();
  ASSERT_EQ(view_.jobs.size(), 1u);
  const int tips = RowOf(model::kFido2ListId, model::kTipsItem);
  ASSERT_GE(tips, 0);

  model_.Refresh();
  model_.OnListDoubleClicked(model::kFido2ListId, tips);
  model_.FetchFromMenu(model::kU2fListId);
  EXPECT_FALSE(model_.ChooseKey(0));
  EXPECT_FALSE(model_.Enabled(MenuCommand::kSaveReport));
  EXPECT_EQ(view_.jobs.size(), 1u);
  EXPECT_TRUE(view_.listsShown.empty());
  view_.RunAll();
  EXPECT_TRUE(ports_.prompts.messages.empty()) << "no fetch asked anything";
}

TEST_F(WindowModelTest, AfterShutdownNothingIsQueuedAndTheWorkerStopsOnce) {
  StartIdle();
  model_.Shutdown();
  model_.Shutdown();
  EXPECT_EQ(view_.stops, 1);
  model_.Refresh();
  model_.QueueRefresh();
  model_.Queue("caption", [] {});
  model_.OnDeviceChange(kDeviceArrival, 0, [] { return kDemoName; });
  EXPECT_TRUE(view_.jobs.empty());
  EXPECT_TRUE(view_.timers.empty());
  EXPECT_FALSE(model_.Busy());
}

TEST_F(WindowModelTest, StatusLineAroundJobs) {
  StartIdle();
  // A job without a caption or a closing status leaves the line as it was.
  model_.ReportSaved("/tmp/r.txt");
  model_.Queue({}, [] {});
  view_.StartNext();
  EXPECT_EQ(model_.statusLine().text, "Report saved to /tmp/r.txt.");
  view_.RunCurrent();
  view_.FinishCurrent();
  EXPECT_EQ(model_.statusLine().text, "Report saved to /tmp/r.txt.");

  // A job's closing status replaces its caption when it ends.
  model_.Queue("Writing\xE2\x80\xA6", [this] { model_.SetClosingStatus("Written."); });
  view_.StartNext();
  EXPECT_EQ(model_.statusLine().text, "Writing\xE2\x80\xA6");
  view_.RunCurrent();
  view_.FinishCurrent();
  EXPECT_EQ(model_.statusLine().text, "Written.");

  // A survey asked for by a command: the command's status heads the survey's.
  model_.QueueRefresh("Recording the session to s.jsonl.");
  view_.RunAll();
  EXPECT_EQ(model_.statusLine().text, "Recording the session to s.jsonl.\n" + kSurveyed);
}

TEST_F(WindowModelTest, CancelDuringAWaitSaysCancellingThenCancelled) {
  StartIdle();
  int hookCalls = 0;
  model_.SetCancelHook([&] { ++hookCalls; });
  model_.ShowWait("ignored: no job runs");
  EXPECT_FALSE(model_.statusLine().cancelShown);

  model_.Queue("Downloading\xE2\x80\xA6", [] {});
  view_.StartNext();
  model_.ShowWait("Downloaded 1 of 2 MB\xE2\x80\xA6");
  EXPECT_TRUE(model_.statusLine().cancelShown);
  EXPECT_EQ(model_.statusLine().text, "Downloaded 1 of 2 MB\xE2\x80\xA6");
  model_.OnCancelClicked();
  model_.OnCancelClicked();
  EXPECT_EQ(hookCalls, 1) << "a second click sends nothing more";
  EXPECT_EQ(model_.statusLine().text, kCancellingText);
  EXPECT_TRUE(model_.statusLine().cancelShown);
  EXPECT_FALSE(model_.statusLine().cancelEnabled);
  // A wait reported after Cancel does not bring the line back.
  model_.ShowWait("Downloaded 2 of 2 MB\xE2\x80\xA6");
  EXPECT_EQ(model_.statusLine().text, kCancellingText);

  view_.RunCurrent();
  view_.FinishCurrent();
  EXPECT_EQ(model_.statusLine().text, kCancelledText);
  EXPECT_FALSE(model_.statusLine().cancelShown);
  // The next job starts with a live button and its own caption.
  model_.Queue("Next\xE2\x80\xA6", [] {});
  view_.StartNext();
  EXPECT_TRUE(model_.statusLine().cancelEnabled);
  EXPECT_EQ(model_.statusLine().text, "Next\xE2\x80\xA6");
}

// The FIDO2 fetch from the menu: its tab comes forward, the key's touch requests reach the
// status line with Cancel while the job runs, and one that arrives after it is dropped.
TEST_F(WindowModelTest, FetchFromTheMenuShowsTheTouchWaitAndItsOutcome) {
  StartIdle();
  ports_.prompts.ScriptAnswer(true);
  ports_.prompts.ScriptPin("123456");
  model_.FetchFromMenu(model::kFido2ListId);
  EXPECT_EQ(view_.listsShown, std::vector<int>{model::kFido2ListId});
  view_.StartNext();
  EXPECT_EQ(model_.statusLine().text, JobCaption(WindowCommand::kFetchFido2));
  view_.RunCurrent();
  std::vector<std::function<void()>> waits = std::move(view_.posted);
  view_.posted.clear();
  ASSERT_FALSE(waits.empty()) << "the key asked for a touch";
  waits.front()();
  EXPECT_EQ(model_.statusLine().text, kTouchText);
  EXPECT_TRUE(model_.statusLine().cancelShown);
  view_.FinishCurrent();
  const std::string fetched = "Fetched 1 FIDO2 certificate from Tolvane Demo Key at 01:02:03";
  EXPECT_EQ(model_.statusLine().text, fetched);
  // A request posted just before the job ended arrives after it: dropped.
  waits.back()();
  EXPECT_EQ(model_.statusLine().text, fetched);
  EXPECT_FALSE(model_.statusLine().cancelShown);
}

TEST_F(WindowModelTest, FetchBeforeASurveyPutTheTipsInPlaceDoesNothing) {
  model_.FetchFromMenu(model::kU2fListId);
  EXPECT_TRUE(view_.jobs.empty());
  EXPECT_TRUE(view_.listsShown.empty());
}

TEST_F(WindowModelTest, DeviceEventsWaitTheirPauseAndRepeatsAreDropped) {
  StartIdle();
  int namesRead = 0;
  const auto name = [&] {
    ++namesRead;
    return kDemoName;
  };
  model_.OnDeviceChange(kDeviceArrival, 0, name);
  model_.OnDeviceChange(kDeviceArrival, 0, name);
  ASSERT_EQ(view_.timers.size(), 1u);
  EXPECT_EQ(view_.timers[0].first, kSurveyDelayMs);
  EXPECT_EQ(namesRead, 1);
  EXPECT_EQ(model_.DeviceSurveysWaiting(), 1);
  EXPECT_FALSE(model_.Busy());

  view_.timers[0].second();
  EXPECT_EQ(model_.DeviceSurveysWaiting(), 0);
  EXPECT_TRUE(model_.Busy());
  view_.RunAll();
  EXPECT_EQ(model_.SurveysStarted(), 2);
  EXPECT_EQ(model_.statusLine().text, kSurveyed);

  // Another event type lets the next one through but reads no name and waits for nothing; a
  // name too short to carry ids asks for no survey.
  model_.OnDeviceChange(0x0007, 0, name);
  model_.OnDeviceChange(kDeviceRemoveComplete, 0, [] { return std::string("VID_1915#short"); });
  EXPECT_EQ(namesRead, 1);
  EXPECT_EQ(view_.timers.size(), 1u);
  EXPECT_EQ(logic_.state().LastDeviceEvent, kDeviceRemoveComplete);

  // A timer the toolkit refused is not counted as waiting.
  view_.refuseTimers = true;
  model_.OnDeviceChange(kDeviceArrival, 0, name);
  EXPECT_EQ(model_.DeviceSurveysWaiting(), 0);
}

TEST_F(WindowModelTest, SurveyWhosePauseEndsAfterShutdownDoesNotRun) {
  StartIdle();
  model_.OnDeviceChange(kDeviceArrival, 0, [] { return kDemoName; });
  ASSERT_EQ(view_.timers.size(), 1u);
  model_.Shutdown();
  EXPECT_EQ(model_.DeviceSurveysWaiting(), 0);
  view_.timers[0].second();
  EXPECT_TRUE(view_.jobs.empty());
  EXPECT_EQ(model_.DeviceSurveysWaiting(), 0);
}

TEST_F(WindowModelTest, OpenFailureIsShownUnlessTheWindowShutDownMeanwhile) {
  ports_.shell.opens = false;
  StartIdle();
  const int aaguid = RowOf(model::kHardwareListId, "aaguid", 1);
  ASSERT_GE(aaguid, 0);
  for (const bool shutDownFirst : {false, true}) {
    SCOPED_TRACE(shutDownFirst);
    model_.OnListDoubleClicked(model::kHardwareListId, aaguid);
    view_.RunAll();
    // The metadata page has no caption: the line stays as it was.
    EXPECT_EQ(model_.statusLine().text, kSurveyed);
    ASSERT_EQ(view_.posted.size(), 1u);
    if (shutDownFirst) {
      // Shutting down drops the observers, so the failure must already be waiting.
      model_.Shutdown();
    }
    view_.RunPosted();
    EXPECT_EQ(view_.failures.size(), 1u);
  }
  EXPECT_FALSE(view_.failures[0].certificate);
  EXPECT_NE(view_.failures[0].target.find("aaguid="), std::string::npos);
}

TEST_F(WindowModelTest, KeyMenuListsThePresentKeysAndChoosingOneSurveysIt) {
  auto second = test_support::SecondDemoKey("Second");
  test_support::PlugBoth(session_, key_, second);
  StartIdle();
  ASSERT_EQ(model_.keys().size(), 2u);
  EXPECT_TRUE(model_.keys()[0].shown);
  EXPECT_FALSE(model_.ChooseKey(0)) << "the key shown";
  EXPECT_FALSE(model_.ChooseKey(2)) << "no such key";
  EXPECT_TRUE(view_.jobs.empty());

  ASSERT_TRUE(model_.ChooseKey(1));
  EXPECT_FALSE(model_.ChooseKey(1)) << "a job runs";
  ASSERT_EQ(view_.jobs.size(), 1u);
  EXPECT_EQ(view_.jobs[0].caption, JobCaption(WindowCommand::kSelectKey));
  view_.RunAll();
  EXPECT_TRUE(model_.keys()[1].shown);
  EXPECT_EQ(model_.statusLine().text, "Surveyed Second at 01:02:03");
  EXPECT_EQ(view_.keyMenus.size(), 2u);

  // A survey that finds the same keys leaves the menu alone.
  model_.Refresh();
  view_.RunAll();
  EXPECT_EQ(view_.keyMenus.size(), 2u);
}

}  // namespace
}  // namespace tolvane::ui
