#pragma once

#include <functional>
#include <string>
#include <thread>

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
  void Run();

  ui::win32::MainWindow& window_;
  ui::WindowLogic& logic_;
  const std::string demoPin_;
  const std::wstring screenshotDir_;
  const std::function<void(const std::string&)> print_;
  int failed_ = 0;
  std::thread thread_;
};

}  // namespace tolvane::app
