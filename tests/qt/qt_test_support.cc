/*
 * Implements the shared window-test helpers: one QApplication for the whole process, a polling
 * wait that keeps the event loop turning, and mutex-guarded wrappers for the scripted prompts and
 * a recording shell. Each LockedPrompts and LockedShell method holds the object's single mutex for
 * its whole call, so the worker thread's calls never overlap the test thread's reads. The read
 * methods return vectors by value, so callers get copies taken under the lock.
 */
#include "qt/qt_test_support.h"

#include <QElapsedTimer>

#include "support/private_tmpdir.h"

namespace tolvane::qt_test {

namespace {
// The certificate files the window writes go to a private directory, removed at exit.
const test_support::PrivateTmpdir certificateFiles;
}  // namespace

// argc and argv are static because QApplication needs them to stay valid for its lifetime; the
// application is allocated once and never deleted, so it outlives every test.
QApplication& App() {
  static int argc = 1;
  static char name[] = "tolvane_qt_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// done is checked before each pass, so a condition that already holds returns true without
// processing any events; otherwise each pass processes events for up to 20 ms, then sleeps 5 ms.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    // The timeout is checked only after done has failed, so the call gives false only once both
    // conditions fail together.
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qSleep(5);
  }
  return true;
}

void LockedPrompts::ScriptAnswer(bool ok) {
  std::lock_guard lock(mutex_);
  inner_.ScriptAnswer(ok);
}

void LockedPrompts::ScriptPin(const std::string& pin) {
  std::lock_guard lock(mutex_);
  inner_.ScriptPin(pin);
}

void LockedPrompts::ShowError(const std::string& text) {
  std::lock_guard lock(mutex_);
  inner_.ShowError(text);
}

void LockedPrompts::ShowWarning(const std::string& text) {
  std::lock_guard lock(mutex_);
  inner_.ShowWarning(text);
}

bool LockedPrompts::AskOkCancel(const std::string& text) {
  std::lock_guard lock(mutex_);
  return inner_.AskOkCancel(text);
}

bool LockedPrompts::AskPin(base::SecureBuffer* pin) {
  std::lock_guard lock(mutex_);
  return inner_.AskPin(pin);
}

std::vector<test_support::ScriptedPrompts::Message> LockedPrompts::Messages() const {
  std::lock_guard lock(mutex_);
  return inner_.messages;
}

std::vector<std::string> LockedPrompts::TextsOf(Kind kind) const {
  std::lock_guard lock(mutex_);
  return inner_.TextsOf(kind);
}

// Every request is recorded, even while opens_ is false; the answer is whatever SetOpens last set,
// true by default.
bool LockedShell::Open(const std::string& pathOrAddress) {
  std::lock_guard lock(mutex_);
  opened_.push_back(pathOrAddress);
  return opens_;
}

void LockedShell::SetOpens(bool opens) {
  std::lock_guard lock(mutex_);
  opens_ = opens;
}

std::vector<std::string> LockedShell::Opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

}  // namespace tolvane::qt_test
