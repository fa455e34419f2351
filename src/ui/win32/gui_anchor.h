#pragma once

#include <atomic>

#include "ui/win32/gui_call.h"
#include "ui/win32/win32_api.h"
#include "ui/win32/win32_messages.h"

namespace tolvane::ui::win32 {

// What the prompts and the shell need of the main window before it exists: its handle, once
// made (the owner of their boxes), and the hand-off of work to its thread.
struct GuiAnchor {
  std::atomic<HWND> window{nullptr};
  GuiCall call{[this] {
    HWND target = window.load();
    if (target != nullptr) PostMessageW(target, kGuiCallMessage, 0, 0);
  }};
};

}  // namespace tolvane::ui::win32
