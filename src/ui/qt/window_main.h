#pragma once

#include <string>

namespace tolvane::ui::qt {

struct WindowOptions {
  // When set, the window runs offscreen on its own: it fetches the FIDO2 and U2F certificates
  // (confirming every question and answering the PIN 123456), saves one PNG per tab into this
  // folder and exits.
  std::string screenshotDir;
};

// Runs the main window until it is closed; returns the process exit code. The caller has
// installed the HID port (real keys, UDP or the simulated key) in HidDeviceList beforehand.
int RunWindow(int argc, char** argv, const WindowOptions& options);

}  // namespace tolvane::ui::qt
