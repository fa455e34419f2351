#pragma once

#include <QDir>
#include <QObject>
#include <QTimer>
#include <memory>
#include <string>

#include "model/ports.h"

namespace tolvane::ui::qt {

class CTolvaneDlg;

// Drives the window through what the screenshots show: the start-up survey, a FIDO2 fetch (OK
// to every question, PIN 123456) and a U2F fetch, then saves one PNG per tab and ends the event
// loop, after pictures of the filter, "Show value" and the dark theme. The exit code is 0, or 3
// when an error box came up on the way (its text goes to stderr).
class ScreenshotSession : public QObject {
  Q_OBJECT

 public:
  explicit ScreenshotSession(std::string directory);
  ~ScreenshotSession() override;

  // The answers the window's logic gets instead of message boxes, and a shell that opens nothing.
  model::Prompts& prompts();
  model::Shell& shell();

  void Start(CTolvaneDlg* window);

 private:
  class AutoPrompts;
  class NoShell;

  void OnIdle();
  // The Key menu's fetch into list `listId`.
  void Fetch(int listId);
  void SaveAndQuit(int code);
  // The filter bar, "Show value" and the dark theme; false when a picture was not written.
  bool SaveExtraShots(const QDir& dir);

  std::string directory_;
  std::unique_ptr<AutoPrompts> prompts_;
  std::unique_ptr<NoShell> shell_;
  CTolvaneDlg* window_ = nullptr;
  int step_ = 0;
  QTimer watchdog_;
};

}  // namespace tolvane::ui::qt
