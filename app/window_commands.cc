#include "window_commands.h"

#include <utility>
#include <vector>

#include "diagnose_command.h"
#include "environment_probe.h"
#include "metadata_command.h"
#include "transport/recording_file.h"
#include "transport/recording_port.h"
#include "version.h"

namespace tolvane::app {

namespace {

// The warnings LoadRunMetadata gives, kept for the window to show in its own box. It asks no
// question and wants no PIN.
class CollectedWarnings : public model::Prompts {
 public:
  void ShowError(const std::string& text) override { texts.push_back(text); }
  void ShowWarning(const std::string& text) override { texts.push_back(text); }
  bool AskOkCancel(const std::string&) override { return false; }
  bool AskPin(base::SecureBuffer*) override { return false; }

  std::vector<std::string> texts;
};

std::string DiagnosticsSummary(const DiagnosticsOutcome& outcome) {
  std::string text = "Diagnostics written to " + outcome.directory + "/";
  if (outcome.noKey) text += " (no FIDO key was found)";
  text += ".";
  for (const std::string& failure : outcome.replayFailures) text += "\nReplay: " + failure;
  return text;
}

}  // namespace

SessionRecorder::SessionRecorder(transport::HidDeviceList& session, const InstalledPort& installed,
                                 std::string recordingPath)
    : session_(session), plain_(installed.plain), recorder_(installed.recorder) {
  if (recorder_) path_ = std::move(recordingPath);
}

bool SessionRecorder::Start(const std::string& path, std::string* error) {
  if (recorder_) {
    *error = "a recording is already running into " + path_;
    return false;
  }
  // As --record: a new file, owner-only, never one that exists.
  auto file = transport::RecordingFile::Create(base::CurrentDirectory(), path, error);
  if (!file) return false;
  transport::CloseAllDevices(session_);
  recorder_ = std::make_shared<transport::RecordingPort>(plain_, std::move(file), kVersionText,
                                                         UtcTimestamp());
  session_.SetPort(recorder_);
  path_ = path;
  return true;
}

bool SessionRecorder::Finish(std::string* path, std::string* error) {
  if (!recorder_) {
    *error = "no recording is running";
    return false;
  }
  transport::CloseAllDevices(session_);
  session_.SetPort(plain_);
  const bool written = recorder_->Finish();
  if (!written) *error = recorder_->FailureReason();
  recorder_.reset();
  *path = path_;
  return written;
}

void BindWindowCommands(const Options& options, std::shared_ptr<SessionRecorder> recorder,
                        std::shared_ptr<transport::HidPort> plainPort,
                        ui::qt::WindowCommands* commands) {
  // A UDP authenticator's address is bound by the window's port and cannot be bound again, so
  // the bundle surveys through that port; every other port is made afresh, as `diagnose` does.
  std::shared_ptr<transport::HidPort> diagnosticsPort = options.udpHost ? plainPort : nullptr;
  commands->saveDiagnostics = [options, diagnosticsPort](const std::string& parent,
                                                         std::string* written, std::string* error) {
    SystemEnvironmentProbe probe;
    const DiagnosticsOutcome outcome = SaveDiagnosticsIn(options, probe, parent, diagnosticsPort);
    if (!outcome.error.empty()) {
      *error = outcome.error;
      return false;
    }
    *written = DiagnosticsSummary(outcome);
    return true;
  };
  if (recorder) {
    commands->recordingPath = recorder->path();
    commands->startRecording = [recorder](const std::string& path, std::string* error) {
      return recorder->Start(path, error);
    };
    commands->finishRecording = [recorder](std::string* path, std::string* error) {
      return recorder->Finish(path, error);
    };
  }
  // "Load FIDO metadata" verifies the file and keeps it, as mds import does.
  commands->loadMetadata = [options](const std::string& path,
                                     std::shared_ptr<const model::MetadataBlob>* blob,
                                     std::vector<std::string>* warnings, std::string* error) {
    return ImportMetadata(options, path, blob, warnings, error);
  };
  // The run's own metadata (--mds FILE, the demo's or the kept BLOB), read on the worker once the
  // first report is shown: an 8 MB BLOB costs the window's start nothing.
  commands->loadStartMetadata = [options](std::shared_ptr<const model::MetadataBlob>* blob,
                                          std::string* notUsed,
                                          std::vector<std::string>* warnings) {
    CollectedWarnings prompts;
    RunMetadata metadata = LoadRunMetadata(options, prompts);
    *blob = std::move(metadata.blob);
    *notUsed = std::move(metadata.notUsed);
    *warnings = std::move(prompts.texts);
  };
}

}  // namespace tolvane::app
