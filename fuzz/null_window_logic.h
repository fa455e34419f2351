#pragma once

#include "null_ports.h"
#include "transport/hid_device_list.h"
#include "ui/window_logic.h"

namespace tolvane::fuzz {

// The window's logic on the null ports, for the double-click handlers of the certificate lists.
struct NullWindowLogic {
  explicit NullWindowLogic(transport::HidDeviceList& session)
      : logic(session, prompts, shell, clock) {}

  NullPrompts prompts;
  NullShell shell;
  VirtualClock clock;
  ui::WindowLogic logic;
  model::WindowState& state = logic.state();
};

}  // namespace tolvane::fuzz
