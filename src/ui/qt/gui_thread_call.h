#pragma once

#include <QObject>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace tolvane::ui::qt {

// Runs work on the GUI thread for a caller on another thread and blocks that caller until the
// work is done. Unlike a blocking queued connection it can be closed: callers waiting then
// return at once, so a window that shuts down never deadlocks against a worker asking it for
// a prompt.
class GuiThreadCall {
 public:
  // `context` lives on the GUI thread; the work runs in its event loop.
  explicit GuiThreadCall(QObject* context);
  ~GuiThreadCall();
  GuiThreadCall(const GuiThreadCall&) = delete;
  GuiThreadCall& operator=(const GuiThreadCall&) = delete;

  // True when `work` ran to its end; false when the gate was closed before it could. Called on
  // the GUI thread itself, it runs `work` directly.
  bool Run(std::function<void()> work);

  // Releases every waiting caller and refuses new work. Call on the GUI thread.
  void Close();

 private:
  struct Gate {
    std::mutex mutex;
    std::condition_variable done;
    bool closed = false;
  };

  QObject* context_;
  std::shared_ptr<Gate> gate_;
};

}  // namespace tolvane::ui::qt
