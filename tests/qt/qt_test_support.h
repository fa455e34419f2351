#pragma once

// Shared pieces of the window tests: one QApplication for the process, prompts that the worker
// thread may call while the test thread reads them, and a wait for modal dialogs.

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/fake_ports.h"

namespace tolvane::qt_test {

// The process's QApplication, made on first use (offscreen under CTest).
QApplication& App();

// Spins the event loop until `done` holds or `timeoutMs` passes; the result of `done`.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000);

// Runs `act` on the first visible application-modal dialog of type T as soon as one shows.
// It runs from inside the dialog's own modal loop, so `act` can inspect and close it.
template <typename T>
void WhenModal(std::function<void(T*)> act) {
  auto* poll = new QTimer(&App());
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, act = std::move(act)] {
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    act(dialog);
  });
  poll->start();
}

// ScriptedPrompts behind a lock: the logic calls it from the worker thread.
class LockedPrompts : public model::Prompts {
 public:
  using Kind = test_support::ScriptedPrompts::Kind;

  void ScriptAnswer(bool ok);
  void ScriptPin(const std::string& pin);

  void ShowError(const std::string& text) override;
  void ShowWarning(const std::string& text) override;
  bool AskOkCancel(const std::string& text) override;
  bool AskPin(base::SecureBuffer* pin) override;

  std::vector<test_support::ScriptedPrompts::Message> Messages() const;
  std::vector<std::string> TextsOf(Kind kind) const;

 private:
  mutable std::mutex mutex_;
  test_support::ScriptedPrompts inner_;
};

// A shell that records what it was asked to open, from any thread.
class LockedShell : public model::Shell {
 public:
  bool Open(const std::string& pathOrAddress) override;
  std::vector<std::string> Opened() const;
  // What Open answers from now on.
  void SetOpens(bool opens);

 private:
  mutable std::mutex mutex_;
  bool opens_ = true;
  std::vector<std::string> opened_;
};

}  // namespace tolvane::qt_test
