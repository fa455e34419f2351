#pragma once

#include <string>

#include "model/ports.h"
#include "ui/win32/gui_anchor.h"
#include "ui/win32/win32_api.h"

namespace tolvane::ui::win32 {

// The logic's boxes as Windows message boxes and the PIN dialog, owned by the main window and
// shown on its thread; the asking thread (the worker) waits for the answer. Once the window is
// closing, a box is not shown: a question counts as cancelled.
class Win32Prompts : public model::Prompts {
 public:
  Win32Prompts(HINSTANCE instance, GuiAnchor& anchor) : instance_(instance), anchor_(anchor) {}

  void ShowError(const std::string& text) override;
  void ShowWarning(const std::string& text) override;
  bool AskOkCancel(const std::string& text) override;
  bool AskPin(base::SecureBuffer* pin) override;

 private:
  int Box(const std::string& text, UINT type);

  HINSTANCE instance_;
  GuiAnchor& anchor_;
};

}  // namespace tolvane::ui::win32
