#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ui/key_identity.h"
#include "ui/survey_status.h"
#include "ui/window_logic.h"
#include "ui/window_menu.h"

namespace tolvane::ui {

// What only a window's toolkit can do for the model. The Qt and the Windows window each
// implement it; everything else they share lives in WindowModel.
class WindowView {
 public:
  virtual ~WindowView() = default;

  // Runs `job` on the window's one worker thread after the jobs queued before it. The toolkit
  // reports each job's start, with `caption`, and its end to the model on the window's thread
  // (OnJobStarted, OnJobFinished).
  virtual void EnqueueJob(const std::string& caption, std::function<void()> job) = 0;
  // Drops the waiting jobs, answers any box the running job waits on, and waits for it to end.
  virtual void StopWorker() = 0;
  // Runs `call` on the window's thread soon. Any thread.
  virtual void PostToWindow(std::function<void()> call) = 0;
  // Runs `call` on the window's thread once `delayMs` have passed, without blocking it; false
  // when the toolkit refused (the call is then dropped).
  virtual bool RunLater(int delayMs, std::function<void()> call) = 0;

  // Draws the status line and its Cancel button as WindowModel::statusLine() has them.
  virtual void ShowStatusLine() = 0;
  // Enables the menu items as WindowModel::Enabled says (a toolkit that asks when a menu
  // opens has nothing to do).
  virtual void ShowCommandsEnabled() = 0;
  // Lists `keys` in the Key menu's section of present keys, the shown one checked.
  virtual void ShowKeyChoices(const std::vector<KeyEntry>& keys) = 0;
  // Brings the tab of list `listId` to the front.
  virtual void ShowList(int listId) = 0;
  // Tells the user what the desktop could not open, and offers what can be done instead.
  virtual void ShowOpenFailure(const OpenFailure& failure) = 0;
};

// The status line and its Cancel button, as the user should see them.
struct StatusLine {
  std::string text;
  // The key waits for the user: Cancel is offered.
  bool cancelShown = false;
  // Cleared once Cancel was pressed, so a second click sends nothing more.
  bool cancelEnabled = true;
};

// The main window apart from its toolkit: the job state (idle, a job running, which jobs wait),
// the guards that keep commands from overlapping a job or outliving the window, the surveys a
// device event asks for after its pause, the status line around each job, the enabled state of
// the menu commands and the Key menu's keys. The Qt and the Windows window own one each, hand it
// their events and draw what it says through WindowView. Lives on the window's thread; the
// calls marked "any thread" are safe from the worker.
class WindowModel {
 public:
  // `now` reads the time of day from the toolkit; `lineBreak` is the status line's ("\n",
  // "\r\n" for a Win32 static control).
  WindowModel(WindowLogic& logic, WindowView& view, std::function<TimeOfDay()> now,
              const char* lineBreak);
  WindowModel(const WindowModel&) = delete;
  WindowModel& operator=(const WindowModel&) = delete;

  // Once the window exists: the logic's observers, then the first survey.
  void Start();
  // Ends the window's use of the logic (the order WindowLogic::Shutdown gives); every later
  // command is ignored. Again does nothing.
  void Shutdown();

  // Jobs queued and not yet finished on the window's thread. Any thread.
  bool Busy() const { return pending_.load() > 0; }
  bool ShutDown() const { return shutDown_; }
  // Surveys started so far, and device events waiting out their pause. Any thread.
  int SurveysStarted() const { return surveysStarted_.load(); }
  int DeviceSurveysWaiting() const { return surveysWaiting_.load(); }
  // Whether the menu item of `command` is on now; commands that are off are ignored.
  bool Enabled(MenuCommand command) const;
  const StatusLine& statusLine() const { return status_; }
  // The keys the Key menu lists, as the last job left them.
  const std::vector<KeyEntry>& keys() const { return keys_; }

  // The worker's reports, on the window's thread.
  void OnJobStarted(const std::string& caption);
  void OnJobFinished();

  // The user's commands.
  void OnListDoubleClicked(int listId, int row);
  void Refresh();
  // The fetch into certificate list `listId` (1002 or 1004), its tab brought forward; only once
  // a survey has put the list's tips in place.
  void FetchFromMenu(int listId);
  // Item `index` of the Key menu's keys: the survey of that key. False when nothing was
  // started (a job runs, or the key is the one shown), so a view can put its check back.
  bool ChooseKey(size_t index);
  void OnCancelClicked();
  // A device-change event: `record` for the trace, `interfaceName` read only for an arrival or
  // a removal. Repeats are dropped; a survey follows after kSurveyDelayMs.
  void OnDeviceChange(uint32_t eventType, uint64_t record,
                      const std::function<std::string()>& interfaceName);

  // What File → Save report offers to write, as text and as JSON, formatted when asked: before
  // the dialog opens, as a device event while it is open may start a survey that rewrites the
  // lists. The window answers its questions in boxes, so it has no messages to record, like
  // `tolvane report` on a key that answers.
  struct ReportFiles {
    std::string text;
    std::string json;
  };
  ReportFiles ReportToSave() const;
  // File → Save report wrote the report to `path`.
  void ReportSaved(const std::string& path);
  // A status that no job gives (a file saved, the clipboard busy).
  void SetStatus(const std::string& text);
  // The running job waits on something the user may cancel: `text` with Cancel. Ignored when no
  // job runs any more or Cancel was pressed.
  void ShowWait(const std::string& text);
  // What Cancel does instead of asking the key to cancel (a download); null for the key.
  void SetCancelHook(std::function<void()> hook) { cancelHook_ = std::move(hook); }

  // Queues a job on the worker; `caption` for the status line while it runs (empty: the line
  // stays). Ignored once shut down.
  void Queue(const std::string& caption, std::function<void()> job);
  // The survey of the current choice of key; `doneStatus`, when given, heads the status line
  // once it is done.
  void QueueRefresh(const std::string& doneStatus = {});
  // The status line once the running job ends (empty: as it was before the job). Any thread.
  void SetClosingStatus(std::string status);

 private:
  void QueueCommand(const RowCommand& command);
  void QueueSurveyJob(std::function<survey::SurveyOutcome()> survey, std::string doneStatus);
  void SurveyAfterPause(const DeviceEventTarget& target);

  WindowLogic& logic_;
  WindowView& view_;
  const std::function<TimeOfDay()> now_;
  const char* const lineBreak_;

  std::atomic<int> pending_{0};
  std::atomic<int> surveysStarted_{0};
  std::atomic<int> surveysWaiting_{0};
  bool shutDown_ = false;

  StatusLine status_;
  // The status line as the running job found it, and whether Cancel was pressed during it.
  std::string statusBeforeJob_;
  bool cancelled_ = false;
  std::function<void()> cancelHook_;
  std::vector<KeyEntry> keys_;

  // Written by the jobs on the worker, read when they end.
  std::mutex jobMutex_;
  std::string closingStatus_;
  std::vector<KeyEntry> jobKeys_;
};

}  // namespace tolvane::ui
