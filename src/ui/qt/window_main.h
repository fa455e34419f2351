#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/metadata_values.h"
#include "transport/hid_device_list.h"
#include "ui/metadata_update.h"

namespace tolvane::ui::qt {

// What the window's menus reach of the program that started it, free of Qt so that the program
// implements them with the command line's own code. Each runs on the worker thread, between
// device jobs; a null one leaves its menu item disabled. Failures come back as text, never
// printed.
struct WindowCommands {
  // Writes a diagnostics bundle into a new folder inside `parent`; false with the reason in
  // `error`. On success `written` says where, with anything the user should know about it.
  std::function<bool(const std::string& parent, std::string* written, std::string* error)>
      saveDiagnostics;
  // Starts recording the session into the new file `path` (an existing one is refused).
  std::function<bool(const std::string& path, std::string* error)> startRecording;
  // Finishes the running recording and restores the plain port; `path` is where it went.
  std::function<bool(std::string* path, std::string* error)> finishRecording;
  // The file being recorded into when the window opens (--record FILE), or empty.
  std::string recordingPath;
  // Loads and verifies the FIDO metadata BLOB at `path` and keeps it as the default, as
  // 'mds import' does; `warnings` are worth showing even on success.
  std::function<bool(const std::string& path, std::shared_ptr<const model::MetadataBlob>* blob,
                     std::vector<std::string>* warnings, std::string* error)>
      loadMetadata;
  // Loads the run's metadata (the kept BLOB, or --mds FILE): the BLOB, or why none is used
  // although one was asked for, and warnings. The window runs it on its worker after the first
  // survey, so that a large BLOB does not hold the first report back.
  std::function<void(std::shared_ptr<const model::MetadataBlob>* blob, std::string* notUsed,
                     std::vector<std::string>* warnings)>
      loadStartMetadata;
};

struct WindowOptions {
  // When set, the window runs offscreen on its own: it fetches the FIDO2 and U2F certificates
  // (confirming every question and answering the PIN 123456), saves one PNG per tab into this
  // folder and exits.
  std::string screenshotDir;
  // Verified FIDO metadata for the survey's and the fetches' metadata rows; null for none (or
  // for metadata the commands load after the first survey).
  std::shared_ptr<const model::MetadataBlob> metadata;
  // Where File → Update FIDO metadata downloads from and checks against (--mds-url,
  // --mds-root); empty fields take the defaults of `tolvane mds update`.
  MetadataUpdateOptions metadataUpdate;
  WindowCommands commands;
  // The exit code when Qt cannot reach the display (the program's usage-error code).
  int displayFailureExitCode = 2;
};

// Runs the main window on `session` until it is closed; returns the process exit code. The
// caller has installed the session's HID port (real keys, UDP or the simulated key).
int RunWindow(int argc, char** argv, transport::HidDeviceList& session,
              const WindowOptions& options);

}  // namespace tolvane::ui::qt
