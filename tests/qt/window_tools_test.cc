// The menu items that hand work to the program behind the window (diagnostics, recording,
// FIDO metadata), with that program faked: where the window asks, on which thread the work
// runs, and what it says afterwards.

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "metadata/blob_writer.h"
#include "metadata/metadata_report.h"
#include "qt/qt_test_support.h"
#include "simkey/attestation_ca.h"
#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "transport/hid_device_list.h"
#include "ui/qt/tolvane_dlg.h"

namespace tolvane::ui::qt {
namespace {

// What the faked program was asked, from the worker thread.
struct Calls {
  // Guards arguments: Add is called from the worker thread while Arguments is called from the
  // test's thread.
  std::mutex mutex;
  std::vector<std::string> arguments;
  // Starts true and only ever turns false, so a single call on the GUI thread anywhere in a test
  // fails every later check of it.
  bool offGuiThread = true;

  void Add(const std::string& argument) {
    std::lock_guard lock(mutex);
    arguments.push_back(argument);
    // The application object's thread is the GUI thread; any fake command run there clears the
    // flag for good.
    if (QThread::currentThread() == qt_test::App().thread()) offGuiThread = false;
  }
  std::vector<std::string> Arguments() {
    std::lock_guard lock(mutex);
    // Returns a copy taken under the lock, so the caller can compare it while the worker may still
    // be adding.
    return arguments;
  }
};

// Each test builds its own commands and Open hands them to a fresh window over the same logic_, so
// what logic_ has loaded stays across the windows of one test.
class WindowToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qt_test::App();
    // The remembered metadata folder is cleared so each test starts without one; the metadata test
    // expects its first question to come with an empty start folder.
    QSettings(QStringLiteral("Tolvane"), QStringLiteral("Tolvane")).remove("metadataDirectory");
    simkey::SimKeyConfig config = simkey::DemoProfile();
    // Counts every request the simulated key receives and returns an empty optional; the counter
    // is captured by shared pointer, so the hook and the tests read the same count to tell whether
    // a survey ran.
    config.hook = [requests = requests_](const simkey::SimRequest&) {
      ++*requests;
      return std::optional<simkey::HookAnswer>();
    };
    session_.SetPort(std::make_shared<simkey::SimulatedKey>(std::move(config)));
  }
  void TearDown() override {
    window_.reset();
    // Removed again so a folder remembered in this test does not reach the next one.
    QSettings(QStringLiteral("Tolvane"), QStringLiteral("Tolvane")).remove("metadataDirectory");
  }

  void Open(WindowCommands commands) {
    window_ = std::make_unique<CTolvaneDlg>(logic_, nullptr);
    // SetCommands comes after construction; a start metadata load among the commands runs behind
    // the survey the constructor started, as the last window test checks.
    window_->SetCommands(std::move(commands));
    // Plays the file dialog: records each question with its start folder and answers answer_,
    // where an empty answer_ plays a cancelled dialog.
    window_->SetPathAsker([this](PathQuestion question, const QString& startDir) {
      asked_.push_back({question, startDir});
      return answer_;
    });
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    // The constructor's survey, and any start metadata load, must be over before a test triggers
    // anything, since the window runs one job at a time.
    ASSERT_TRUE(WaitIdle());
  }

  bool WaitIdle() {
    // Up to 60 s, since a survey of the simulated key goes through the worker.
    return qt_test::WaitFor([&] { return !window_->worker().Busy(); }, 60000);
  }

  QString Status() const { return window_->statusText()->text(); }

  // Triggers `action`, waits for its jobs and returns the text of the warning box it ends with,
  // or "" when none shows (looked for a little while after the jobs, where the window puts it).
  QString TriggerAndReadBox(QAction* action) {
    QString text;
    bool shown = false;
    // Polling is needed because the box is modal: while it shows, its own event loop runs and the
    // code after trigger does not resume; the timer fires inside that loop, reads the text and
    // accepts the box.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      poll.stop();
      text = box->text();
      shown = true;
      box->accept();
    });
    // Started before trigger so a box opened during trigger itself is caught as well.
    poll.start();
    action->trigger();
    EXPECT_TRUE(WaitIdle());
    // The result is ignored on purpose: no box within 300 ms is a valid outcome and leaves text as
    // "".
    qt_test::WaitFor([&] { return shown; }, 300);
    poll.stop();
    return text;
  }

  bool HasMetadataRow() {
    const model::ReportList& list = *logic_.state().ListById(model::kHardwareListId);
    for (int row = 0; row < list.RowCount(); ++row) {
      // The hardware list gets this row only from a survey run with metadata loaded, so its
      // presence shows both.
      if (list.GetCellText(row, 0) == metadata::kMetadataRowItem) return true;
    }
    return false;
  }

  std::shared_ptr<std::atomic<int>> requests_ = std::make_shared<std::atomic<int>>(0);
  qt_test::LockedPrompts prompts_;
  qt_test::LockedShell shell_;
  model::SystemClock clock_;
  transport::HidDeviceList session_;
  WindowLogic logic_{session_, prompts_, shell_, clock_};
  std::unique_ptr<CTolvaneDlg> window_;
  // The answer to every path question; tests change it before triggering and clear it to cancel.
  QString answer_ = QStringLiteral("/chosen/path");
  std::vector<std::pair<PathQuestion, QString>> asked_;
  Calls calls_;
  // Atomic because startRecording writes it on the worker thread and the test reads it after
  // waiting idle.
  std::atomic<int> requestsAtStart_{0};
};

TEST_F(WindowToolsTest, ItemsSitInTheirMenusAndNeedTheProgramsCommands) {
  // No commands at all, so every tool item must be disabled.
  Open({});
  struct Case {
    QAction* action;
    const char* menu;
  };
  const Case cases[] = {{window_->diagnosticsAction(), "helpMenu"},
                        {window_->recordAction(), "helpMenu"},
                        {window_->metadataAction(), "fileMenu"}};
  for (const Case& c : cases) {
    auto* menu = window_->menuBar()->findChild<QMenu*>(QString::fromLatin1(c.menu));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions().contains(c.action)) << c.action->text().toStdString();
    // Nothing to call: the item cannot be chosen, and choosing it anyway asks nothing.
    EXPECT_FALSE(c.action->isEnabled()) << c.action->text().toStdString();
    // Triggered anyway; asked_ is checked once all three are done, to show a disabled item asks
    // for no path.
    c.action->trigger();
  }
  EXPECT_TRUE(asked_.empty());
  // The record item carries a check mark that shows whether a recording is running.
  EXPECT_TRUE(window_->recordAction()->isCheckable());
  EXPECT_FALSE(window_->recordAction()->isChecked());
}

TEST_F(WindowToolsTest, DiagnosticsRunOnTheWorkerAndSayWhereTheyWent) {
  WindowCommands commands;
  // The fake reports the folder it got and writes a message, which the window then shows in the
  // status line.
  commands.saveDiagnostics = [this](const std::string& parent, std::string* written, std::string*) {
    calls_.Add(parent);
    *written = "Diagnostics written to " + parent + "/tolvane-diagnostics-x/.";
    return true;
  };
  Open(std::move(commands));
  ASSERT_TRUE(window_->diagnosticsAction()->isEnabled());
  // Success shows no box, so the helper returns "".
  EXPECT_EQ(TriggerAndReadBox(window_->diagnosticsAction()), QString());
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].first, PathQuestion::kDiagnosticsFolder);
  // The parent folder passed on is the path asker's answer, unchanged.
  EXPECT_EQ(calls_.Arguments(), std::vector<std::string>{"/chosen/path"});
  EXPECT_TRUE(calls_.offGuiThread);
  EXPECT_EQ(Status(),
            QStringLiteral("Diagnostics written to /chosen/path/tolvane-diagnostics-x/."));

  // Cancelling the folder dialog writes nothing.
  answer_.clear();
  // With answer_ empty this trigger is a cancelled dialog.
  window_->diagnosticsAction()->trigger();
  EXPECT_TRUE(WaitIdle());
  // Still one call: the second trigger stopped at the empty path.
  EXPECT_EQ(calls_.Arguments().size(), 1u);
}

TEST_F(WindowToolsTest, DiagnosticsFailureIsShownWithItsReason) {
  WindowCommands commands;
  commands.saveDiagnostics = [](const std::string&, std::string*, std::string* error) {
    // A control character in the reason is shown escaped, not acted on.
    *error = "cannot create directory /chosen/path/x: Permission denied\x1b[2J";
    return false;
  };
  Open(std::move(commands));
  const QString box = TriggerAndReadBox(window_->diagnosticsAction());
  // The doubled backslash in the literal means the box shows the control character as visible
  // escape text.
  EXPECT_TRUE(box.contains(QStringLiteral("Permission denied\\x1b[2J"))) << box.toStdString();
  // A failure puts the same text in the status line as in the box.
  EXPECT_EQ(Status(), box);
}

TEST_F(WindowToolsTest, RecordingStartsWithASurveyAndFinishesOnTheSecondChoice) {
  WindowCommands commands;
  commands.startRecording = [this](const std::string& path, std::string*) {
    calls_.Add("start " + path);
    // Snapshot taken when the recorder starts, so the later check can tell a survey ran after it
    // was in place.
    requestsAtStart_ = requests_->load();
    return true;
  };
  commands.finishRecording = [this](std::string* path, std::string*) {
    calls_.Add("finish");
    *path = "/chosen/path";
    return true;
  };
  Open(std::move(commands));
  QAction* record = window_->recordAction();
  // The first choice asks for a new file and starts recording.
  EXPECT_EQ(TriggerAndReadBox(record), QString());
  EXPECT_TRUE(record->isChecked());
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].first, PathQuestion::kNewRecording);
  // The key was surveyed again after the recorder was put in place.
  EXPECT_GT(requests_->load(), requestsAtStart_.load());
  EXPECT_TRUE(Status().startsWith(QStringLiteral("Recording the session to /chosen/path.")))
      << Status().toStdString();

  // The second choice finishes the recording; the fake finish names the file it wrote.
  EXPECT_EQ(TriggerAndReadBox(record), QString());
  EXPECT_FALSE(record->isChecked());
  EXPECT_EQ(asked_.size(), 1u) << "finishing asks for no file";
  EXPECT_EQ(calls_.Arguments(), (std::vector<std::string>{"start /chosen/path", "finish"}));
  EXPECT_TRUE(calls_.offGuiThread);
  EXPECT_EQ(Status(), QStringLiteral("Recording written to /chosen/path."));
}

TEST_F(WindowToolsTest, RecordingRefusedOrFailedLeavesTheItemUnchecked) {
  WindowCommands commands;
  // The start is refused with a reason, and the item must stay unchecked.
  commands.startRecording = [](const std::string& path, std::string* error) {
    *error = "cannot create " + path + ": File exists";
    return false;
  };
  // The finish fails yet still names its path, which the failure message uses.
  commands.finishRecording = [](std::string* path, std::string* error) {
    *path = "/given";
    *error = "the recording could not be written to /given";
    return false;
  };
  // A recording given on the command line runs from the start.
  commands.recordingPath = "/given";
  Open(std::move(commands));
  QAction* record = window_->recordAction();
  EXPECT_TRUE(record->isChecked());

  // Its failure to finish is said, and the item is free for a new recording.
  EXPECT_TRUE(TriggerAndReadBox(record).contains(QStringLiteral("could not be written")));
  EXPECT_FALSE(record->isChecked());

  // Taken before the refused start, so a survey it caused would show up as more requests.
  const int before = requests_->load();
  EXPECT_TRUE(TriggerAndReadBox(record).contains(QStringLiteral("File exists")));
  EXPECT_FALSE(record->isChecked());
  EXPECT_EQ(requests_->load(), before) << "no survey without a recording";
}

TEST_F(WindowToolsTest, MetadataLoadedAtStartLeavesTheSurveysStatusUnlessItWarns) {
  const struct {
    const char* name;
    std::vector<std::string> warnings;
    QString status;  // what the line starts with once both jobs are done
  } cases[] = {
      {"quiet", {}, QStringLiteral("Surveyed Tolvane Demo Key at ")},
      {"a warning", {"the metadata is old"}, QStringLiteral("the metadata is old")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowCommands commands;
    // Writes only the case's warnings and leaves the blob as it was; the lambda holds its own copy
    // of them.
    commands.loadStartMetadata = [warnings = c.warnings](
                                     std::shared_ptr<const model::MetadataBlob>*, std::string*,
                                     std::vector<std::string>* out) { *out = warnings; };
    Open(std::move(commands));
    EXPECT_TRUE(Status().startsWith(c.status)) << Status().toStdString();
    // Each case gets its own window over the same logic_ and session_.
    window_.reset();
  }
}

TEST_F(WindowToolsTest, MetadataLoadedIsUsedAndAFailureKeepsIt) {
  // Shared because the lambda is moved into the window and the test flips the flag between
  // triggers.
  auto fail = std::make_shared<bool>(false);
  WindowCommands commands;
  commands.loadMetadata = [this, fail](const std::string& path,
                                       std::shared_ptr<const model::MetadataBlob>* blob,
                                       std::vector<std::string>* warnings, std::string* error) {
    calls_.Add(path);
    if (*fail) {
      *error = "the FIDO metadata in " + path + " is refused: bad signature";
      return false;
    }
    *blob = std::make_shared<const model::MetadataBlob>();
    // A load can succeed and still warn, and the warning comes in a box.
    warnings->push_back("The FIDO metadata's next update has passed.");
    return true;
  };
  Open(std::move(commands));
  ASSERT_FALSE(HasMetadataRow());

  // The answer is a file path; its folder is what the window remembers.
  answer_ = QStringLiteral("/blobs/one.jwt");
  // The warning comes in a box; the metadata is used all the same.
  EXPECT_EQ(TriggerAndReadBox(window_->metadataAction()),
            QStringLiteral("The FIDO metadata's next update has passed."));
  EXPECT_TRUE(HasMetadataRow()) << "the key was surveyed again with the metadata";
  EXPECT_TRUE(Status().startsWith(QStringLiteral("FIDO metadata loaded from /blobs/one.jwt.")));
  EXPECT_TRUE(calls_.offGuiThread);

  // The folder is remembered for the next time.
  *fail = true;
  answer_ = QStringLiteral("/blobs/two.jwt");
  const QString box = TriggerAndReadBox(window_->metadataAction());
  EXPECT_TRUE(box.contains(QStringLiteral("bad signature"))) << box.toStdString();
  ASSERT_EQ(asked_.size(), 2u);
  // The first question comes with no start folder, since SetUp removed the setting; the second
  // starts in the folder of the first answer, /blobs.
  EXPECT_EQ(asked_[0], std::make_pair(PathQuestion::kMetadataFile, QString()));
  EXPECT_EQ(asked_[1], std::make_pair(PathQuestion::kMetadataFile, QStringLiteral("/blobs")));

  // The refused file left the loaded metadata in place.
  window_->Refresh();
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(HasMetadataRow());
}

// The run's metadata loads on the worker behind the first survey, without a status of its own:
// the survey's line stays unless the load has a warning, which then replaces it.
TEST_F(WindowToolsTest, StartMetadataKeepsTheSurveyStatusUnlessItWarns) {
  const struct {
    const char* name;
    std::vector<std::string> warnings;
    const char* status;  // null: the survey's
  } cases[] = {
      {"quiet", {}, nullptr},
      {"stale",
       {"The FIDO metadata's next update has passed."},
       "The FIDO metadata's next update has passed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<QString> started;
    WindowCommands commands;
    // Captures c by reference: the array lives through the whole loop, and the window holding the
    // lambda is reset at the end of each pass.
    commands.loadStartMetadata = [this, &c](std::shared_ptr<const model::MetadataBlob>* blob,
                                            std::string*, std::vector<std::string>* warnings) {
      calls_.Add("start");
      *blob = std::make_shared<const model::MetadataBlob>();
      *warnings = c.warnings;
    };
    // Built by hand rather than through Open so jobStarted is connected after the constructor has
    // already started the survey, so started sees only the jobs after it.
    window_ = std::make_unique<CTolvaneDlg>(logic_, nullptr);
    QObject::connect(&window_->worker(), &DeviceWorker::jobStarted,
                     [&started](const QString& status) { started.push_back(status); });
    window_->SetCommands(std::move(commands));
    window_->show();
    // The survey started in the constructor; the load is the one job started after it.
    ASSERT_TRUE(
        qt_test::WaitFor([&] { return started.size() == 1 && !window_->worker().Busy(); }, 60000));
    EXPECT_EQ(started[0], QString()) << "the load has no status of its own";
    if (c.status == nullptr) {
      EXPECT_TRUE(Status().startsWith(QStringLiteral("Surveyed Tolvane Demo Key at ")))
          << Status().toStdString();
    } else {
      EXPECT_EQ(Status(), QString::fromUtf8(c.status));
    }
    window_.reset();
  }
  // One start-metadata call for each of the two cases; calls_ belongs to the fixture, so the count
  // runs across them.
  EXPECT_EQ(calls_.Arguments().size(), 2u);
  EXPECT_TRUE(calls_.offGuiThread);
}

// File → Update FIDO metadata, with the download faked: a BLOB signed by a root made here, so
// the window's verification and keeping run for real.
class MetadataUpdateTest : public WindowToolsTest {
 protected:
  // Builds metadata for the demo AAGUID from the simulated key's attestation chain and writes its
  // root to root.der, so the window verifies the BLOB against that root like any configured one.
  void SetUp() override {
    WindowToolsTest::SetUp();
    ASSERT_TRUE(dir_.isValid());
    const auto chain = simkey::GetAttestationChain(simkey::kDemoAaguid);
    ASSERT_NE(chain, nullptr);
    demo_ = metadata::MakeDemoMetadata(simkey::kDemoAaguid, chain->certificateDer, chain->rootDer,
                                       0x010203);
    ASSERT_TRUE(demo_.has_value());
    QFile root(dir_.filePath(QStringLiteral("root.der")));
    ASSERT_TRUE(root.open(QIODevice::WriteOnly));
    // Written as the raw DER bytes of the root.
    root.write(reinterpret_cast<const char*>(demo_->rootDer.data()),
               static_cast<qint64>(demo_->rootDer.size()));
    root.close();
    // The URL is only recorded by each test's fake download; nothing is fetched from it.
    options_.url = "https://metadata.test/";
    options_.rootPath = root.fileName().toStdString();
    // Kept() looks for the file at this path inside the temporary folder.
    options_.keepPath = dir_.filePath(QStringLiteral("kept/mds.jwt")).toStdString();
  }

  bool Kept() const { return QFile::exists(QString::fromStdString(options_.keepPath)); }

  QTemporaryDir dir_;
  std::optional<metadata::DemoMetadata> demo_;
  MetadataUpdateOptions options_;
};

TEST_F(MetadataUpdateTest, AVerifiedBlobIsKeptAndUsedAtOnce) {
  struct Case {
    const char* name;
    bool tampered;
    bool updated;
    const char* status;  // how the line starts
  };
  // Refused first: the window's logic outlives each window and keeps what was loaded.
  const Case cases[] = {
      {"refused", true, false,
       "FIDO metadata not updated: the BLOB from https://metadata.test/ is refused: "},
      {"verified", false, true, "FIDO metadata updated: 1 entry, next update "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string url;
    // The fake records the URL, reports progress twice and gives up if either call returns false,
    // then hands back the BLOB, altered when the case says so.
    options_.download = [&url, blob = demo_->blob, tampered = c.tampered](
                            const metadata::DownloadOptions& download, std::string* body,
                            std::string*) {
      url = download.url;
      if (!download.progress(100, 200) || !download.progress(200, 200)) return false;
      *body = blob;
      // One character inside the signature changed: the chain still verifies, the signature
      // does not.
      if (tampered) {
        char& inside = (*body)[body->rfind('.') + 5];
        // Swapping between A and B always changes the character, whatever it held.
        inside = inside == 'A' ? 'B' : 'A';
      }
      return true;
    };
    Open({});
    window_->SetMetadataUpdate(options_);
    const auto* file = window_->menuBar()->findChild<QMenu*>(QStringLiteral("fileMenu"));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->actions().contains(window_->updateMetadataAction()));
    ASSERT_TRUE(window_->updateMetadataAction()->isEnabled());

    const QString box = TriggerAndReadBox(window_->updateMetadataAction());
    EXPECT_EQ(url, "https://metadata.test/");
    EXPECT_TRUE(Status().startsWith(QString::fromUtf8(c.status))) << Status().toStdString();
    // A refusal comes in a box; an update shows none.
    EXPECT_EQ(box.isEmpty(), c.updated) << box.toStdString();
    EXPECT_EQ(Kept(), c.updated);
    EXPECT_EQ(HasMetadataRow(), c.updated) << "surveyed again with the new metadata";
    if (c.updated) {
      // After an update the status holds the update's line and then, on the next line, the
      // survey's.
      EXPECT_TRUE(Status().contains(QStringLiteral("\nSurveyed "))) << Status().toStdString();
    }
    window_.reset();
    // Removed so the next case starts with no kept file.
    QFile::remove(QString::fromStdString(options_.keepPath));
  }
}

TEST_F(MetadataUpdateTest, ProgressShowsInTheStatusLineAndCancelStopsTheDownload) {
  std::atomic<bool> stopped{false};
  // The download runs on the worker; stopped is atomic for that reason, and the test waits idle
  // before it leaves scope.
  options_.download = [&stopped, blob = demo_->blob](const metadata::DownloadOptions& download,
                                                     std::string* body, std::string* why) {
    // A slow server: 1 MB of 3 MB arrived, then nothing more until the window says stop.
    for (int i = 0; i < 6000; ++i) {
      // 1024*1024 of 3*1024*1024 bytes is what the status shows as 1.0 MB of 3.0 MB; 6000 rounds
      // of 5 ms cap the fake at about 30 s if Cancel never comes.
      if (!download.progress(1024 * 1024, 3 * 1024 * 1024)) {
        stopped = true;
        *why = "cancelled";
        return false;
      }
      QThread::msleep(5);
    }
    *body = blob;
    return true;
  };
  Open({});
  window_->SetMetadataUpdate(options_);
  window_->updateMetadataAction()->trigger();
  QPushButton* cancel = window_->cancelButton();
  ASSERT_TRUE(qt_test::WaitFor([&] { return cancel->isVisible(); }));
  EXPECT_EQ(Status(), QStringLiteral("Downloading the FIDO metadata… 1.0 MB of 3.0 MB"));
  EXPECT_FALSE(window_->updateMetadataAction()->isEnabled()) << "one job at a time";

  // Clicking Cancel makes the next progress call return false, which ends the fake download.
  QTest::mouseClick(cancel, Qt::LeftButton);
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(stopped);
  EXPECT_EQ(Status(), QStringLiteral("Cancelled."));
  EXPECT_FALSE(cancel->isVisible());
  // A cancelled download keeps nothing and surveys nothing with new metadata.
  EXPECT_FALSE(Kept());
  EXPECT_FALSE(HasMetadataRow());
  EXPECT_TRUE(window_->updateMetadataAction()->isEnabled());
}

}  // namespace
}  // namespace tolvane::ui::qt
