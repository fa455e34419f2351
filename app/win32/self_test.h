#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ui/win32/main_window.h"
#include "ui/window_logic.h"

namespace tolvane::app {

// Drives the real window on the demo key from a thread of its own, by the messages Windows and
// the user would send, and reads the controls back: tabs, the lists' texts against the logic and
// against the report a fresh demo survey prints, both fetches through their boxes and the PIN
// dialog, Cancel during a touch wait, the About box, device events. Prints one line per check
// and "N passed, M failed" through `print`, then closes the window. With a screenshot folder it
// writes windows-<tab>.bmp for each tab, windows-pin.bmp, windows-touch.bmp (the status line
// during a touch wait) and windows-about.bmp into it.
class WindowSelfTest {
 public:
  WindowSelfTest(ui::win32::MainWindow& window, ui::WindowLogic& logic, std::string demoPin,
                 std::wstring screenshotDir, std::function<void(const std::string&)> print);
  ~WindowSelfTest();

  void Start();
  // Waits for the run to end; the number of failed checks.
  int Join();

 private:
  // What answering the boxes of a job until it ended found.
  struct Driven {
    bool finished = false;
    bool pinAsked = false;
    std::vector<std::string> boxes;
  };

  // The checks in their order, then the summary line and the window closed.
  void Run();
  void CheckFirstSurvey();
  void CheckTabs();
  void CheckKeyMenu();
  void CheckListsAgainstReport();
  void CheckFetches();
  // windows-<tab>.bmp, with a screenshot folder.
  void ShootTabs();
  void CheckCancel();
  void CheckCancelDuringTouch();
  void CheckCopy();
  void CheckSaveReport();
  void CheckAbout();
  void CheckDeviceEvents();

  // Prints one check's line and counts it; returns `ok`.
  bool Check(const std::string& name, bool ok, const std::string& detail = {});
  // No job runs or waits, and no device event waits for its survey.
  bool Idle() const;
  // Picks tab `index` and a row of a list the way the user's clicks would.
  void SelectTab(int index);
  void DoubleClick(int listId, int row);
  // The row of the list's tips, or -1.
  int TipsRow(int listId);
  // `window` as <screenshot folder>/<name>.bmp, when there is a folder.
  void Screenshot(HWND window, const std::wstring& name);
  // Answers the boxes of the running job until it ends: OK to every question, the demo PIN in
  // the PIN dialog. `stop`, when it says so, ends the driving early.
  Driven Drive(const std::function<bool()>& stop);

  ui::win32::MainWindow& window_;
  ui::WindowLogic& logic_;
  const std::string demoPin_;
  const std::wstring screenshotDir_;
  const std::function<void(const std::string&)> print_;
  HWND main_ = nullptr;
  DWORD guiThread_ = 0;
  int passed_ = 0;
  int failed_ = 0;
  std::thread thread_;
};

}  // namespace tolvane::app
