#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "model/report_list.h"
#include "ui/win32/gui_anchor.h"
#include "ui/win32/job_worker.h"
#include "ui/win32/win32_api.h"
#include "ui/window_logic.h"

namespace tolvane::ui::win32 {

// The main window: a tab control with four report lists, a menu bar, a status line with a
// Cancel button for touch waits. Every device job runs on the worker thread; the lists are
// rebuilt on the window's thread from WindowLogic's lists after each change. Lives on the
// thread that creates it.
class MainWindow {
 public:
  // `versionText` is the About box's ("1.0").
  MainWindow(WindowLogic& logic, GuiAnchor& anchor, std::string versionText);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Makes and shows the window and queues the first survey. False when Windows refused.
  bool Create(HINSTANCE instance, int showCommand);

  HWND hwnd() const { return hwnd_; }
  HACCEL accelerators() const { return accelerators_; }
  HWND tabs() const { return tabs_; }
  // The list with a control id (1001..1004), or null.
  HWND ListView(int listId) const;
  HWND statusText() const { return status_; }
  HWND cancelButton() const { return cancel_; }

  // A job runs or waits, or the window has yet to show what the last one did (any thread).
  bool Busy() const { return jobsPending_.load() > 0; }
  // Surveys started so far, and device events waiting for their one-second timer (any thread).
  int SurveysStarted() const { return surveysStarted_.load(); }
  int DeviceSurveysWaiting() const { return timersWaiting_.load(); }

 private:
  struct Tab {
    int listId;
    HWND list = nullptr;
    // The rows the list shows now, as the window's thread last copied them.
    std::vector<model::ReportList::Row> rows;
  };

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  bool OnCreate();
  LRESULT OnNotify(const NMHDR& header);
  void OnCommand(UINT id, UINT code);
  void OnClose();
  void OnDestroy();

  // main_window_layout.cc
  void CreateControls();
  void ApplyFont(UINT dpi);
  void Layout();
  void LayoutColumns(Tab& tab);
  void ShowTab(int index);
  int CurrentTab() const;
  // Copies the logic's lists into the list views where they differ.
  void RefreshLists();
  void SetStatus(const std::string& text);
  SIZE InitialSize(UINT dpi) const;

  // main_window_commands.cc
  void CreateMenus();
  void EnableKeyCommands(HMENU menu);
  void SaveReport();
  void CopySelection();
  void ShowAbout();
  void Refresh();
  void FetchFromMenu(int listId);
  void ShowOpenFailures();

  // main_window_keys.cc: the Key menu's section of present keys.
  // Rebuilds it when the keys the last job left differ from those it lists.
  void ShowKeys();
  // Its item `index` chosen: the survey of that key, on the worker.
  void ChooseKey(size_t index);
  // Grays its items while a job runs.
  void EnableKeyChoices(HMENU menu);

  // main_window_devices.cc
  void RegisterDeviceEvents();
  void UnregisterDeviceEvents();
  void OnDeviceChange(WPARAM eventType, LPARAM record);
  void OnTimer(UINT_PTR id);

  // Jobs.
  void OnListDoubleClicked(int listId, int row);
  // A command of the logic as a worker job, its caption in the status line while it runs and
  // the status it ends with after.
  void QueueCommand(const RowCommand& command);
  // The survey of the current choice of key, and the one a device event asks for.
  void QueueRefresh();
  void QueueSurvey(const DeviceEventTarget& target);
  void QueueSurveyJob(std::function<survey::SurveyOutcome()> survey);
  void Queue(std::string status, std::function<void()> job);
  void OnJobStarted();
  void OnJobFinished();
  void OnTouchNeeded();
  // The key waits for the user to do something other than touch it (a fingerprint).
  void OnUserActionNeeded();
  void ShowUserAction(const std::string& status);
  void OnCancelClicked();
  void Shutdown();

  WindowLogic& logic_;
  GuiAnchor& anchor_;
  const std::string versionText_;
  HINSTANCE instance_ = nullptr;
  HWND hwnd_ = nullptr;
  HWND tabs_ = nullptr;
  HWND status_ = nullptr;
  HWND cancel_ = nullptr;
  HFONT font_ = nullptr;
  HACCEL accelerators_ = nullptr;
  HDEVNOTIFY deviceNotify_ = nullptr;
  // The Key menu and the keys its section lists (window's thread).
  HMENU keyMenu_ = nullptr;
  std::vector<KeyEntry> menuKeys_;
  // In tab order: 1001, 1002, 1004, 1003.
  std::array<Tab, 4> tabsState_;
  int fontHeight_ = 16;

  // Device events waiting for their timer, by timer id.
  std::map<UINT_PTR, DeviceEventTarget> pendingEvents_;
  UINT_PTR nextTimerId_ = 1;
  std::atomic<int> timersWaiting_{0};
  std::atomic<int> surveysStarted_{0};
  // Jobs queued and not yet finished on the window's thread.
  std::atomic<int> jobsPending_{0};

  // Written on the worker, read on the window's thread.
  std::mutex mutex_;
  std::deque<std::string> startedStatuses_;
  std::string closingStatus_;
  std::deque<OpenFailure> openFailures_;
  std::string userActionText_;
  // The keys the last job's survey found, for the Key menu.
  std::vector<KeyEntry> jobKeys_;
  std::atomic<bool> listsChangePosted_{false};

  // The status line as shown, and as it was when the running job started (window's thread).
  std::string shownStatus_;
  std::string statusBeforeJob_;
  bool cancelled_ = false;
  bool cancelEnabled_ = true;
  bool shutDown_ = false;
  JobWorker worker_;
};

}  // namespace tolvane::ui::win32
