#pragma once

#include <string>

#include "model/ports.h"
#include "ui/win32/gui_anchor.h"

namespace tolvane::ui::win32 {

// Opens a certificate file or an address with the program Windows associates with it
// (ShellExecuteW "open"), on the main window's thread, which initialised COM for the shell.
class Win32Shell : public model::Shell {
 public:
  explicit Win32Shell(GuiAnchor& anchor) : anchor_(anchor) {}
  bool Open(const std::string& pathOrAddress) override;

 private:
  GuiAnchor& anchor_;
};

}  // namespace tolvane::ui::win32
