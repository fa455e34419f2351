/*
 * Checks that QtPrompts shows each kind of prompt on the GUI thread while the asking worker thread
 * stays blocked until the user answers. It also checks that the PIN dialog hands the typed PIN
 * back only on OK, and that Shutdown releases a blocked worker with a negative answer. Each test
 * arms WhenModal before it starts an Asker, so the poll timer is already running when the worker's
 * request opens the dialog. The callback checks and clicks the dialog from inside its modal loop.
 * Asker::Join keeps the event loop turning, which is what lets the dialog appear at all.
 */
#include "ui/qt/qt_prompts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <string>
#include <thread>

#include "qt/qt_test_support.h"
#include "ui/qt/dialog_pin.h"

namespace tolvane::ui::qt {
namespace {

// Asks on a worker thread, as the logic does, and joins it afterwards. Should the test fail to
// answer, shutting the prompts down releases the worker so the join cannot hang.
class Asker {
 public:
  // The thread starts inside the initializer list, but every member it touches is declared before
  // thread_, so all are built before the lambda runs; answer_ is written before returned_ is set.
  Asker(QtPrompts& prompts, std::function<bool(model::Prompts&)> ask)
      : prompts_(prompts), thread_([this, ask = std::move(ask)] {
          answer_ = ask(prompts_);
          returned_ = true;
        }) {}
  // Joining here means the worker never outlives the prompts or the captured lambda, even when a
  // fatal assertion ends the test body before the explicit Join.
  ~Asker() { Join(); }

  bool Returned() const { return returned_; }
  // Join may run twice, once from the test and once from the destructor; the second call finds
  // returned_ already true and the thread not joinable, and gives the same answer again.
  bool Join() {
    // WaitFor processes events while it polls, and that is what lets the GUI-thread dialog be
    // shown and answered while this thread waits.
    if (!qt_test::WaitFor([&] { return returned_.load(); })) {
      ADD_FAILURE() << "the prompt never returned";
      prompts_.Shutdown();
    }
    // The worker has returned or been released by Shutdown, so join() ends promptly; answer_ is
    // read only after it, so the worker's write is visible.
    if (thread_.joinable()) thread_.join();
    return answer_;
  }

 private:
  QtPrompts& prompts_;
  // Atomic because the worker sets it while the test thread polls it through Returned and Join.
  std::atomic<bool> returned_{false};
  bool answer_ = false;
  std::thread thread_;
};

struct BoxCase {
  const char* name;
  std::function<bool(model::Prompts&)> ask;  // the prompt's answer (true for a plain box)
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton press;
  bool expectedAnswer;
};

class QtPromptsBoxTest : public ::testing::TestWithParam<BoxCase> {
 protected:
  void SetUp() override { qt_test::App(); }
};

// asker is still null when WhenModal is armed; the callback only fires from the event loop, which
// first turns inside ask.Join, and by then asker points at ask.
TEST_P(QtPromptsBoxTest, ShowsOnGuiThreadAndBlocksCallerUntilAnswered) {
  const BoxCase& c = GetParam();
  QtPrompts prompts(&qt_test::App());
  bool sawBox = false;
  Asker* asker = nullptr;
  qt_test::WhenModal<QMessageBox>([&](QMessageBox* box) {
    sawBox = true;
    // Proves that the worker is still blocked while the box is open, so the call really waits for
    // the answer.
    EXPECT_FALSE(asker->Returned());
    EXPECT_EQ(box->windowTitle(), "Tolvane");
    EXPECT_EQ(box->text(), QString::fromUtf8("Text \xC3\xA4"));
    EXPECT_EQ(box->icon(), c.icon);
    EXPECT_EQ(box->standardButtons(), c.buttons);
    box->button(c.press)->click();
  });
  Asker ask(prompts, c.ask);
  asker = &ask;
  EXPECT_EQ(ask.Join(), c.expectedAnswer);
  EXPECT_TRUE(sawBox);
}

// The plain boxes answer true whichever button closes them, while the two AskOkCancel cases differ
// only in the button pressed; the last lambda turns each case name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Boxes, QtPromptsBoxTest,
    ::testing::Values(
        BoxCase{"Error",
                [](model::Prompts& p) {
                  p.ShowError("Text \xC3\xA4");
                  return true;
                },
                QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, true},
        BoxCase{"Warning",
                [](model::Prompts& p) {
                  p.ShowWarning("Text \xC3\xA4");
                  return true;
                },
                QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok, true},
        BoxCase{"QuestionOk", [](model::Prompts& p) { return p.AskOkCancel("Text \xC3\xA4"); },
                QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, true},
        BoxCase{"QuestionCancel", [](model::Prompts& p) { return p.AskOkCancel("Text \xC3\xA4"); },
                QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel,
                false}),
    [](const ::testing::TestParamInfo<BoxCase>& param) { return param.param.name; });

class QtPromptsTest : public ::testing::Test {
 protected:
  void SetUp() override { qt_test::App(); }
};

// Each pass uses a fresh QtPrompts; pin starts as "stale" so that the Cancel pass shows AskPin
// leaves it empty rather than untouched.
TEST_F(QtPromptsTest, PinReachesTheCallerOnOkAndNothingOnCancel) {
  for (const bool confirm : {true, false}) {
    SCOPED_TRACE(confirm ? "OK" : "Cancel");
    QtPrompts prompts(&qt_test::App());
    base::SecureBuffer pin;
    pin.Assign(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("stale"), 5));
    qt_test::WhenModal<CDialogPIN>([&](CDialogPIN* dialog) {
      QTest::keyClicks(dialog->PinEdit(), "987654");
      QTest::mouseClick(dialog->findChild<QPushButton*>(confirm ? "okButton" : "cancelButton"),
                        Qt::LeftButton);
    });
    Asker ask(prompts, [&](model::Prompts& p) { return p.AskPin(&pin); });
    EXPECT_EQ(ask.Join(), confirm);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pin.data()), pin.size()),
              confirm ? "987654" : "");
  }
}

TEST_F(QtPromptsTest, ShutdownReleasesAWaitingWorkerWithTheNegativeAnswer) {
  QtPrompts prompts(&qt_test::App());
  Asker* asker = nullptr;
  bool released = false;
  // Shutdown is called from inside the box's own modal loop while the box is still open; the
  // WaitFor proves the worker returned before the box is clicked, and the click only closes it.
  qt_test::WhenModal<QMessageBox>([&](QMessageBox* box) {
    // The box is still open when the window shuts down: the worker must not wait for it.
    prompts.Shutdown();
    released = qt_test::WaitFor([&] { return asker->Returned(); });
    box->button(QMessageBox::Ok)->click();
  });
  Asker ask(prompts, [](model::Prompts& p) { return p.AskOkCancel("Still there?"); });
  asker = &ask;
  EXPECT_FALSE(ask.Join());
  EXPECT_TRUE(released);

  // Later questions are refused at once, without a box.
  EXPECT_FALSE(prompts.AskOkCancel("Again?"));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace tolvane::ui::qt
