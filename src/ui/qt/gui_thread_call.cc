/*
 * Runs a function on the context object's thread and blocks the caller until it finishes or the
 * gate closes. The gate is shared by this object and each posted lambda, so a lambda that runs
 * late still finds its mutex and flag alive.
 */
#include "ui/qt/gui_thread_call.h"

#include <QMetaObject>
#include <QThread>

namespace tolvane::ui::qt {

GuiThreadCall::GuiThreadCall(QObject* context)
    : context_(context), gate_(std::make_shared<Gate>()) {}

GuiThreadCall::~GuiThreadCall() {
  Close();
}

bool GuiThreadCall::Run(std::function<void()> work) {
  // Posting and then waiting here would block the very event loop that must run the lambda, so
  // same-thread work runs inline.
  if (QThread::currentThread() == context_->thread()) {
    {
      std::lock_guard lock(gate_->mutex);
      if (gate_->closed) return false;
    }
    work();
    return true;
  }

  // Shared with the posted lambda, which may run after this caller has given up.
  auto finished = std::make_shared<bool>(false);
  auto gate = gate_;
  {
    std::lock_guard lock(gate->mutex);
    if (gate->closed) return false;
  }
  QMetaObject::invokeMethod(
      context_,
      [gate, finished, work = std::move(work)] {
        {
          std::lock_guard lock(gate->mutex);
          if (gate->closed) return;
        }
        work();
        std::lock_guard lock(gate->mutex);
        *finished = true;
        gate->done.notify_all();
      },
      Qt::QueuedConnection);

  std::unique_lock lock(gate->mutex);
  // Close also wakes this wait; *finished tells a completed run from a released caller.
  gate->done.wait(lock, [&] { return *finished || gate->closed; });
  return *finished;
}

void GuiThreadCall::Close() {
  std::lock_guard lock(gate_->mutex);
  gate_->closed = true;
  gate_->done.notify_all();
}

}  // namespace tolvane::ui::qt
