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
#include "ui/window_model.h"

namespace tolvane::ui::win32 {

// The main window: a tab control with four report lists, a menu bar, a status line with a
// Cancel button for touch waits, driving the WindowLogic through the WindowModel it shares with
// the Qt window. Every device job runs on the worker thread; the lists are rebuilt on the
// window's thread from WindowLogic's lists after each change. Lives on the thread that creates
// it.
class MainWindow : private WindowView {
 public:
  // `versionText` is the About box's ("1.0").
  MainWindow(WindowLogic& logic, GuiAnchor& anchor, std::string versionText);
  ~MainWindow() override;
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
  bool Busy() const { return model_.Busy(); }
  // Surveys started so far, and device events waiting for their one-second timer (any thread).
  int SurveysStarted() const { return model_.SurveysStarted(); }
  int DeviceSurveysWaiting() const { return model_.DeviceSurveysWaiting(); }

 private:
  struct Tab {
    int listId;
    HWND list = nullptr;
    // The rows the list shows now, as the window's thread last copied them.
    std::vector<model::ReportList::Row> rows;
  };

  // WindowView: what only Win32 does for the model.
  void EnqueueJob(const std::string& caption, std::function<void()> job) override;
  // Also stops the lists' change messages: nothing writes the lists any more.
  void StopWorker() override;
  void PostToWindow(std::function<void()> call) override;
  bool RunLater(int delayMs, std::function<void()> call) override;
  void ShowStatusLine() override;
  // Windows asks for the items' states when a menu opens (OnInitMenuPopup).
  void ShowCommandsEnabled() override {}
  // Rebuilds the Key menu's section of present keys (main_window_keys.cc).
  void ShowKeyChoices(const std::vector<KeyEntry>& keys) override;
  void ShowList(int listId) override;
  // main_window_commands.cc
  void ShowOpenFailure(const OpenFailure& failure) override;

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  bool OnCreate();
  LRESULT OnNotify(const NMHDR& header);
  void OnCommand(UINT id, UINT code);
  void OnClose();
  void OnDestroy();
  // The next call PostToWindow left.
  void RunPostedCall();

  // main_window_layout.cc
  void CreateControls();
  void ApplyFont(UINT dpi);
  void Layout();
  void LayoutColumns(Tab& tab);
  void ShowTab(int index);
  int CurrentTab() const;
  // Copies the logic's lists into the list views where they differ.
  void RefreshLists();
  SIZE InitialSize(UINT dpi) const;

  // main_window_commands.cc
  void CreateMenus();
  // Grays the commands that wait for the running job, and the Key menu's keys.
  void OnInitMenuPopup(HMENU menu);
  void SaveReport();
  void CopySelection();
  void ShowAbout();

  // main_window_devices.cc
  void RegisterDeviceEvents();
  void UnregisterDeviceEvents();
  void OnDeviceChange(WPARAM eventType, LPARAM record);
  void OnTimer(UINT_PTR id);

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
  // The Key menu, whose section lists WindowModel::keys().
  HMENU keyMenu_ = nullptr;
  // In tab order: 1001, 1002, 1004, 1003.
  std::array<Tab, 4> tabsState_;
  int fontHeight_ = 16;

  // Calls waiting for their timer, by timer id.
  std::map<UINT_PTR, std::function<void()>> timers_;
  UINT_PTR nextTimerId_ = 1;

  // Calls PostToWindow left for the window's thread, one message each.
  std::mutex postedMutex_;
  std::deque<std::function<void()>> posted_;
  std::atomic<bool> listsChangePosted_{false};

  // Declared before the worker, whose jobs use it, so that it outlives them.
  WindowModel model_;
  JobWorker worker_;
};

}  // namespace tolvane::ui::win32
