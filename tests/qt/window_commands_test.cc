// The main window's menus, shortcuts and messages around the lists, against the simulated key.

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <mutex>
#include <string>

#include "attestation/base64.h"
#include "attestation/cert_export.h"
#include "qt/qt_test_support.h"
#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "transport/hid_device_list.h"
#include "ui/qt/report_view.h"
#include "ui/qt/tolvane_dlg.h"

namespace tolvane::ui::qt {
namespace {

using Kind = qt_test::LockedPrompts::Kind;

// The F5 test compares the first argument of jobStarted with this text to tell that the job was a
// survey.
const QString kSurveying = QStringLiteral("Surveying the key…");

// What the command line printed for `tolvane report --demo` (and --json), as recorded.
std::string RecordedStdout(const char* name) {
  // TOLVANE_GOLDEN_DIR is pasted next to the literal, and %1 becomes the recording's file name. A
  // missing recording yields an empty string, which callers assert against so it cannot match an
  // empty save.
  QFile file(QStringLiteral(TOLVANE_GOLDEN_DIR "/%1").arg(QString::fromLatin1(name)));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const std::string all = file.readAll().toStdString();
  // Keeps what comes before the "--- stderr\n" marker; if there is no marker, find gives npos and
  // substr keeps the whole file.
  return all.substr(0, all.find("--- stderr\n"));
}

// A file that is missing or unreadable gives an empty string, so a failed save shows up as a
// mismatch.
std::string ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

// Counts the U2F REGISTERs the key receives.
struct RegisterCounter {
  // The hook increments from the simulated key's side while the test reads from the main thread,
  // so both take the mutex.
  std::mutex mutex;
  int registers = 0;
  int Count() {
    std::lock_guard lock(mutex);
    return registers;
  }
};

// Each test gets a fresh demo key, port session and window logic. The window is created only in
// Open, so a test can Install a different key configuration first.
class WindowCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qt_test::App();
    Install(simkey::DemoProfile());
  }
  // Destroys the window while the logic and session it was built on are still alive.
  void TearDown() override { window_.reset(); }

  // The hook only counts matching requests and returns nullopt, so the key's own answer still goes
  // out. It captures the shared counter by value so the key and the test see one count. The size
  // check keeps apdu[1] in range.
  void Install(simkey::SimKeyConfig config) {
    config.hook = [counter = counter_](
                      const simkey::SimRequest& request) -> std::optional<simkey::HookAnswer> {
      const auto& apdu = request.payload;
      if (request.command == 0x83 && apdu.size() > 1 && apdu[0] == 0x00 && apdu[1] == 0x01) {
        std::lock_guard lock(counter->mutex);
        ++counter->registers;
      }
      return std::nullopt;
    };
    key_ = std::make_shared<simkey::SimulatedKey>(std::move(config));
    session_.SetPort(key_);
    session_.SetLimits({.silenceTimeoutMs = 3000, .keepaliveBudgetMs = 300000});
  }

  // The default width is 1000 and the layout tests pass 800. Later tests read the hardware list
  // right after Open, so Open waits for the window to be exposed and for the worker to go idle.
  void Open(int width = 1000) {
    window_ = std::make_unique<CTolvaneDlg>(logic_, nullptr);
    window_->resize(width, 600);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    ASSERT_TRUE(WaitIdle());
  }

  bool WaitIdle() {
    // The ceiling is 60 seconds; a timeout returns false so that callers can ASSERT on it.
    return qt_test::WaitFor([&] { return !window_->worker().Busy(); }, 60000);
  }

  QAction* Action(const char* name) {
    auto* action = window_->findChild<QAction*>(QString::fromLatin1(name));
    EXPECT_NE(action, nullptr) << name;
    return action;
  }

  model::ReportList& List(int id) { return *logic_.state().ListById(id); }

  // Matches the item text in column 0 and returns -1 when no row has it.
  int RowWithItem(int listId, const std::string& item) {
    const model::ReportList& list = List(listId);
    for (int row = 0; row < list.RowCount(); ++row) {
      if (list.GetCellText(row, 0) == item) return row;
    }
    return -1;
  }

  // Answers the next save dialog with `file` in dir_ and, when given, the filter `filter`.
  void WhenSaveDialog(const QString& file, const QString& filter = {}) {
    // SaveReport blocks inside the dialog, so this handler must be armed before the call that
    // opens it.
    qt_test::WhenModal<QFileDialog>([this, file, filter](QFileDialog* dialog) {
      if (!filter.isEmpty()) dialog->selectNameFilter(filter);
      // A shown dialog whose name field has the focus ignores selectFile(), as it would ignore a
      // program's choice while the user types; whether it has the focus yet depends on timing.
      if (QWidget* focused = dialog->focusWidget()) focused->clearFocus();
      dialog->selectFile(dir_.filePath(file));
      static_cast<QDialog*>(dialog)->accept();
    });
  }

  // A FIDO2 fetch through the Key menu, confirmed, with the demo key's PIN.
  void FetchFido2() {
    // Scripts one yes for the confirmation question and the demo PIN before triggering. The demo
    // key yields exactly one FIDO2 certificate.
    prompts_.ScriptAnswer(true);
    prompts_.ScriptPin("123456");
    Action("fetchFido2Action")->trigger();
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(logic_.state().report.fido2.certificates.size(), 1u);
  }

  void SelectRow(int listId, int row) {
    ReportView* view = window_->ListView(listId);
    window_->tabs()->setCurrentWidget(view);
    // The view's model can lag behind the report list, so this waits until the row counts agree
    // before it builds an index.
    ASSERT_TRUE(
        qt_test::WaitFor([&] { return view->model()->rowCount() == List(listId).RowCount(); }));
    view->setCurrentIndex(view->model()->index(row, 0));
  }

  // Holds every file the tests save; it is removed with the fixture.
  QTemporaryDir dir_;
  std::shared_ptr<RegisterCounter> counter_ = std::make_shared<RegisterCounter>();
  std::shared_ptr<simkey::SimulatedKey> key_;
  qt_test::LockedPrompts prompts_;
  qt_test::LockedShell shell_;
  model::SystemClock clock_;
  transport::HidDeviceList session_;
  // Takes the four members declared above it, which are constructed first because of their
  // declaration order.
  WindowLogic logic_{session_, prompts_, shell_, clock_};
  // Declared last, so it is destroyed before the logic and session it uses.
  std::unique_ptr<CTolvaneDlg> window_;
};

// Menu texts are compared with their '&' mnemonics removed; actions without a shortcut expect an
// empty QKeySequence.
TEST_F(WindowCommandsTest, MenusHoldTheirCommandsWithTheirShortcuts) {
  Open();
  struct Entry {
    const char* menu;
    const char* action;
    const char* text;
    QKeySequence keys;
  };
  const Entry entries[] = {
      {"fileMenu", "saveReportAction", "Save report…", QKeySequence(Qt::CTRL | Qt::Key_S)},
      {"fileMenu", "saveCertificateAction", "Save certificate…", {}},
      {"fileMenu", "quitAction", "Quit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
      {"keyMenu", "refreshAction", "Refresh", QKeySequence(Qt::Key_F5)},
      {"keyMenu", "fetchFido2Action", "Fetch FIDO2 certificates", {}},
      {"keyMenu", "fetchU2fAction", "Fetch U2F certificates", {}},
      {"helpMenu", "aboutAction", "About Tolvane...", {}},
  };
  for (const Entry& entry : entries) {
    SCOPED_TRACE(entry.action);
    auto* menu = window_->menuBar()->findChild<QMenu*>(QString::fromLatin1(entry.menu));
    ASSERT_NE(menu, nullptr);
    QAction* action = Action(entry.action);
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(menu->actions().contains(action));
    EXPECT_EQ(action->text().remove(QLatin1Char('&')).toStdString(), entry.text);
    EXPECT_EQ(action->shortcut(), entry.keys);
  }
}

TEST_F(WindowCommandsTest, F5SurveysOnceEvenWhenPressedAgainDuringTheSurvey) {
  Open();
  // Activating the window lets the key clicks reach the F5 shortcut.
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  QSignalSpy started(&window_->worker(), &DeviceWorker::jobStarted);
  // Clearing the list means that "Device name" in row 0 afterwards proves the survey refilled it.
  List(model::kHardwareListId).Clear();

  QTest::keyClick(window_.get(), Qt::Key_F5);
  // The second press lands while the first survey is still running, and exactly one jobStarted
  // must follow.
  QTest::keyClick(window_.get(), Qt::Key_F5);
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(started.count(), 1);
  EXPECT_EQ(started.at(0).at(0).toString(), kSurveying);
  EXPECT_EQ(List(model::kHardwareListId).GetCellText(0, 0), "Device name");
}

TEST_F(WindowCommandsTest, SaveReportWritesWhatTheCommandLinePrints) {
  Open();
  struct Case {
    const char* file;
    const char* filter;
    const char* recorded;
  };
  // A file name's extension picks the format; without one, the selected filter decides. The file
  // is read back under the name as typed, so no extension may be added to it.
  const Case cases[] = {
      {"report.txt", "", "report_text.txt"},
      {"report.json", "", "report_json.txt"},
      // No extension: the filter decides.
      {"report", "JSON (*.json)", "report_json.txt"},
      {"plain", "Text (*.txt)", "report_text.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string expected = RecordedStdout(c.recorded);
    ASSERT_FALSE(expected.empty());
    WhenSaveDialog(QString::fromLatin1(c.file), QString::fromLatin1(c.filter));
    window_->SaveReport();
    EXPECT_EQ(ReadAll(dir_.filePath(QString::fromLatin1(c.file))), expected);
  }
  // Only the status left by the last save is checked.
  EXPECT_TRUE(window_->statusText()->text().startsWith(QStringLiteral("Report saved to ")));
}

TEST_F(WindowCommandsTest, SaveReportThatCannotBeWrittenSaysSo) {
  Open();
  // The subfolder does not exist in dir_, so the write fails; the handler records the message and
  // dismisses it.
  WhenSaveDialog(QStringLiteral("missing-folder/report.txt"));
  QString said;
  qt_test::WhenModal<QMessageBox>([&](QMessageBox* box) {
    said = box->text();
    box->accept();
  });
  window_->SaveReport();
  EXPECT_TRUE(said.startsWith(QStringLiteral("Could not save "))) << said.toStdString();
  EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("missing-folder/report.txt"))));
}

TEST_F(WindowCommandsTest, SaveCertificateWritesTheSelectedCertificateAsDerOrPem) {
  Open();
  FetchFido2();
  const std::vector<uint8_t> der = logic_.state().report.fido2.certificates[0].der;
  // Selecting the Issuer row is what picks the certificate for Save certificate.
  SelectRow(model::kFido2ListId, RowWithItem(model::kFido2ListId, "Issuer"));

  WhenSaveDialog(QStringLiteral("key.der"));
  Action("saveCertificateAction")->trigger();
  const std::string saved = ReadAll(dir_.filePath(QStringLiteral("key.der")));
  EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.end()), der);

  WhenSaveDialog(QStringLiteral("key.pem"));
  Action("saveCertificateAction")->trigger();
  const std::string pem = ReadAll(dir_.filePath(QStringLiteral("key.pem")));
  const std::string begin = "-----BEGIN CERTIFICATE-----\n";
  const std::string end = "-----END CERTIFICATE-----\n";
  ASSERT_TRUE(pem.starts_with(begin) && pem.ends_with(end)) << pem;
  // Line breaks are stripped from the PEM body so that the comparison does not depend on the line
  // width.
  std::string body = pem.substr(begin.size(), pem.size() - begin.size() - end.size());
  std::erase(body, '\n');
  EXPECT_EQ(body, attestation::Base64Encode(der));
}

TEST_F(WindowCommandsTest, SaveCertificateIsOfferedOnlyWithACertificateOnTheCurrentTab) {
  Open();
  auto* file = window_->menuBar()->findChild<QMenu*>(QStringLiteral("fileMenu"));
  ASSERT_NE(file, nullptr);
  // The enabled state is refreshed when the File menu is about to show, so the lambda emits that
  // signal before reading it.
  auto offered = [&] {
    emit file->aboutToShow();
    return Action("saveCertificateAction")->isEnabled();
  };
  SelectRow(model::kFido2ListId, 0);
  // Before a fetch, row 0 of the FIDO2 list holds no certificate.
  EXPECT_FALSE(offered()) << "nothing fetched yet";
  FetchFido2();
  SelectRow(model::kFido2ListId, 0);
  EXPECT_TRUE(offered());
  SelectRow(model::kHardwareListId, 0);
  EXPECT_FALSE(offered());
}

TEST_F(WindowCommandsTest, EnterOnTheTipsRowStartsTheFetch) {
  Open();
  // Before any fetch, row 0 of the FIDO2 list is the tips row. Return on it asks the tips text as
  // its single question and, once answered, produces the Base64 row.
  SelectRow(model::kFido2ListId, 0);
  prompts_.ScriptAnswer(true);
  prompts_.ScriptPin("123456");
  QTest::keyClick(window_->ListView(model::kFido2ListId), Qt::Key_Return);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(prompts_.TextsOf(Kind::kQuestion), std::vector<std::string>{model::kTipsText});
  EXPECT_GE(RowWithItem(model::kFido2ListId, attestation::kBase64RowItem), 0);
}

TEST_F(WindowCommandsTest, WhenTheDesktopCannotOpenACertificateTheMessageOffersToSaveIt) {
  Open();
  FetchFido2();
  // Makes the desktop refuse to open anything, which brings up the message box with the
  // openFailedAction button.
  shell_.SetOpens(false);
  const int base64Row = RowWithItem(model::kFido2ListId, attestation::kBase64RowItem);

  QString text;
  QString offer;
  qt_test::WhenModal<QMessageBox>([&](QMessageBox* box) {
    text = box->text();
    auto* button = box->findChild<QAbstractButton*>(QStringLiteral("openFailedAction"));
    ASSERT_NE(button, nullptr);
    offer = button->text();
    // Clicking the button opens a save dialog, so the handler for it is armed only now, while the
    // message box is showing.
    WhenSaveDialog(QStringLiteral("kept.cer"));
    button->click();
  });
  window_->OnListDoubleClicked(model::kFido2ListId, base64Row);
  // The file appears only after the message box and the save dialog have closed, hence the wait.
  ASSERT_TRUE(qt_test::WaitFor([&] { return QFile::exists(dir_.filePath("kept.cer")); }));

  EXPECT_EQ(text, QStringLiteral("The desktop has no program to open the certificate file."));
  EXPECT_EQ(offer, QStringLiteral("Save certificate…"));
  EXPECT_EQ(shell_.Opened().size(), 1u);
  const std::string saved = ReadAll(dir_.filePath(QStringLiteral("kept.cer")));
  EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.end()),
            logic_.state().report.fido2.certificates[0].der);
}

TEST_F(WindowCommandsTest, WhenTheDesktopCannotOpenTheMetadataPageTheAddressCanBeCopied) {
  Open();
  shell_.SetOpens(false);
  int aaguidRow = -1;
  for (int row = 0; row < List(model::kHardwareListId).RowCount(); ++row) {
    // Keeps the last row whose second column starts with "aaguid: ".
    if (List(model::kHardwareListId).GetCellText(row, 1).starts_with("aaguid: ")) aaguidRow = row;
  }
  ASSERT_GE(aaguidRow, 0);

  QString details;
  qt_test::WhenModal<QMessageBox>([&](QMessageBox* box) {
    details = box->informativeText();
    auto* button = box->findChild<QAbstractButton*>(QStringLiteral("openFailedAction"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Copy address"));
    button->click();
  });
  // Cleared first so that the wait below can see the copy arrive.
  QGuiApplication::clipboard()->clear();
  window_->OnListDoubleClicked(model::kHardwareListId, aaguidRow);
  ASSERT_TRUE(qt_test::WaitFor([&] { return !QGuiApplication::clipboard()->text().isEmpty(); }));

  ASSERT_EQ(shell_.Opened().size(), 1u);
  const QString address = QString::fromStdString(shell_.Opened()[0]);
  // The copied text must be the same address the shell was asked to open, and it is also shown in
  // the box's details.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
  EXPECT_TRUE(details.contains(address)) << details.toStdString();
}

TEST_F(WindowCommandsTest, CancelDuringTheU2fTouchWaitStopsRegisteringAndSaysCancelled) {
  Install([] {
    simkey::SimKeyConfig config = simkey::DemoProfile();
    // A touch that never comes keeps the worker in its touch-wait loop until Cancel is pressed.
    config.u2fTouchDelayMs = 600000;  // a user who never touches the key
    return config;
  }());
  Open();
  prompts_.ScriptAnswer(true);
  Action("fetchU2fAction")->trigger();
  EXPECT_EQ(window_->tabs()->currentWidget(), window_->ListView(model::kU2fListId));

  QPushButton* cancel = window_->cancelButton();
  // The cancel button is visible only while a job runs.
  ASSERT_TRUE(qt_test::WaitFor([&] { return cancel->isVisible(); }, 60000));
  EXPECT_EQ(window_->statusText()->text(),
            QStringLiteral("Touch your security key or verify your fingerprint…"));
  // A second REGISTER shows the loop is running, not merely started.
  ASSERT_TRUE(qt_test::WaitFor([&] { return counter_->Count() >= 2; }));
  const int atCancel = counter_->Count();
  QTest::mouseClick(cancel, Qt::LeftButton);

  ASSERT_TRUE(WaitIdle());
  // The REGISTER already on its way may finish; none is sent after it.
  EXPECT_LE(counter_->Count(), atCancel + 1);
  EXPECT_EQ(window_->statusText()->text(), QStringLiteral("Cancelled."));
  EXPECT_FALSE(cancel->isVisible());
  EXPECT_TRUE(prompts_.TextsOf(Kind::kError).empty());
  // The U2F list is left with two rows after a cancelled fetch.
  EXPECT_EQ(List(model::kU2fListId).RowCount(), 2);
}

TEST_F(WindowCommandsTest, At800PixelsNoListScrollsSideways) {
  Open(800);
  for (int tab = 0; tab < window_->tabs()->count(); ++tab) {
    SCOPED_TRACE(tab);
    window_->tabs()->setCurrentIndex(tab);
    auto* view = qobject_cast<ReportView*>(window_->tabs()->currentWidget());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(qt_test::WaitFor([&] { return view->isVisible(); }));
    // Lets pending column resizing run before the widths are measured.
    QCoreApplication::processEvents();
    int sum = 0;
    for (int c = 0; c < view->model()->columnCount(); ++c) sum += view->columnWidth(c);
    EXPECT_LE(sum, view->viewport()->width());
    // For a viewport of 760 px, the sum of column widths must be above 684 (760 * 9 / 10 in
    // integers) and at most 760.
    EXPECT_GT(sum, view->viewport()->width() * 9 / 10) << "the columns fill the list";
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
  }
}

TEST_F(WindowCommandsTest, At800PixelsTheLongestStatusIsNotCut) {
  Open(800);
  const QString longest = QStringLiteral(
      "Fetching the U2F certificate: touch your security key or verify your fingerprint…");
  window_->statusText()->setText(longest);
  // The cancel button shares the status row, so it is shown to leave the label only the width that
  // remains.
  window_->cancelButton()->show();
  QCoreApplication::processEvents();
  QLabel* status = window_->statusText();
  // The label must be at least as wide as the rendered text, or the text is cut.
  EXPECT_GE(status->contentsRect().width(), status->fontMetrics().horizontalAdvance(longest));
}

}  // namespace
}  // namespace tolvane::ui::qt
