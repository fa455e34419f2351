#pragma once

#include <memory>
#include <string>

#include "command_line.h"
#include "port_selection.h"
#include "transport/hid_device_list.h"
#include "ui/qt/window_main.h"

namespace tolvane::app {

// The recording the window's menu starts and finishes on its session: the session's port is
// wrapped in a recorder, later unwrapped again. Used from one thread at a time (the window's
// worker, between jobs; the program once the window has closed).
class SessionRecorder {
 public:
  // `installed` is what InstallPort put into `session`; a recorder in it (--record FILE) is
  // the running recording.
  SessionRecorder(transport::HidDeviceList& session, const InstalledPort& installed,
                  std::string recordingPath);

  // Records the session into the new file `path`, created owner-only; an existing file (or a
  // link) is refused. False with the reason when the file cannot be made or one is running.
  bool Start(const std::string& path, std::string* error);
  // Finishes the running recording and puts the plain port back; `path` says where it went.
  // False with the reason when nothing runs or a line could not be written.
  bool Finish(std::string* path, std::string* error);
  bool recording() const { return recorder_ != nullptr; }
  const std::string& path() const { return path_; }

 private:
  transport::HidDeviceList& session_;
  std::shared_ptr<transport::HidPort> plain_;
  std::shared_ptr<transport::RecordingPort> recorder_;
  std::string path_;
};

// Fills `commands` with the command line's code for the window's menus: the diagnostics bundle
// of `options`, recording through `recorder`, and FIDO metadata loaded as --mds FILE loads it.
void BindWindowCommands(const Options& options, std::shared_ptr<SessionRecorder> recorder,
                        std::shared_ptr<transport::HidPort> plainPort,
                        ui::qt::WindowCommands* commands);

}  // namespace tolvane::app
