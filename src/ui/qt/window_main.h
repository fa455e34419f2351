#pragma once

#include <memory>
#include <string>

#include "model/metadata_values.h"
#include "transport/hid_device_list.h"

namespace tolvane::ui::qt {

struct WindowOptions {
  // When set, the window runs offscreen on its own: it fetches the FIDO2 and U2F certificates
  // (confirming every question and answering the PIN 123456), saves one PNG per tab into this
  // folder and exits.
  std::string screenshotDir;
  // Verified FIDO metadata for the survey's and the fetches' metadata rows; null for none.
  std::shared_ptr<const model::MetadataBlob> metadata;
};

// Runs the main window on `session` until it is closed; returns the process exit code. The
// caller has installed the session's HID port (real keys, UDP or the simulated key).
int RunWindow(int argc, char** argv, transport::HidDeviceList& session,
              const WindowOptions& options);

}  // namespace tolvane::ui::qt
