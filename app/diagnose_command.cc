#include "diagnose_command.h"

#include <cstdio>
#include <ctime>
#include <memory>

#include "base/text.h"
#include "crypto/library_version.h"
#include "ctap/failure_text.h"
#include "device_choice.h"
#include "diagnostics_bundle.h"
#include "environment_report.h"
#include "exit_codes.h"
#include "interface_output.h"
#include "model/ports.h"
#include "port_selection.h"
#include "report/report_output.h"
#include "standard_streams.h"
#include "survey/device_survey.h"
#include "terminal_prompts.h"
#include "transport/hid_device_list.h"
#include "transport/library_version.h"
#include "transport/recording_file.h"
#include "ui/window_logic.h"
#include "version.h"

#ifndef TOLVANE_BUILD_OPTIONS
#define TOLVANE_BUILD_OPTIONS "unknown"
#endif

namespace tolvane::app {

namespace {

void PrintError(const std::string& error) {
  std::fprintf(stderr, "tolvane: %s\n", base::SanitizeUntrustedText(error).c_str());
}

}  // namespace

DiagnosticsOutcome WriteDiagnosticsBundle(const Options& options, EnvironmentProbe& probe,
                                          BundleDirectory& bundle,
                                          std::shared_ptr<transport::HidPort> port) {
  DiagnosticsOutcome out;
  out.directory = bundle.path();
  auto recording =
      transport::RecordingFile::Create(bundle.directory(), kBundleRecording, &out.error,
                                       base::JoinPath(bundle.path(), kBundleRecording));
  if (!recording) {
    bundle.Discard();
    out.status = kExitOutputFailed;
    return out;
  }
  bundle.NoteWritten(kBundleRecording);
  // Every maker's key: the bundle is for finding out why a key is not taken. The survey's port
  // is the one `diagnose` makes, whichever program asks (the window's demo key waits for a
  // touch, the command's does not).
  Options surveyOptions = options;
  surveyOptions.anyVendor = true;
  surveyOptions.command = Command::kDiagnose;
  transport::HidDeviceList session;
  InstalledPort installed;
  if (!InstallPort(surveyOptions, session, &out.error, &installed, std::move(recording),
                   std::move(port))) {
    bundle.Discard();
    out.status = kExitUsage;
    return out;
  }

  out.status = ApplyDeviceChoice(DeviceChoiceText(options), session, &out.error);
  if (out.status != kExitOk) {
    out.keyNotChosen = true;
    installed.recorder->Finish();
    bundle.Discard();
    return out;
  }

  // The survey only: it asks for no PIN and makes no registration, so the bundle holds neither
  // PIN material nor key handles.
  TerminalPrompts prompts(/*yes=*/false, /*pinFromStdin=*/false);
  PrintingShell shell;
  model::SystemClock clock;
  ui::WindowLogic logic(session, prompts, shell, clock);
  const survey::SurveyOutcome outcome = logic.GetDeviceState("", "");
  out.noKey = outcome == survey::SurveyOutcome::kNoKey;
  if (out.noKey) out.status = kExitNoKey;
  if (survey::KeyFailed(outcome)) out.status = kExitKeyFailed;
  const std::string report = report::FormatListsJson(logic.state(), prompts.messages(), nullptr);
  // The survey's own enumeration: every FIDO interface, as `devices --all --json` lists them.
  const std::string devices = FormatInterfacesJson(session.interfaces());
  transport::CloseAllDevices(session);
  const bool recorded = installed.recorder->Finish();

  const BuildDescription build{kVersionText, TOLVANE_BUILD_OPTIONS, transport::HidapiVersionText(),
                               crypto::MbedTlsVersionText()};
  const std::string environment = FormatEnvironment(probe, build);
  // A bundle short of a file is not one to send: what was written goes, and the reason is
  // the system's.
  if (!recorded) {
    out.error = installed.recorder->FailureReason();
    out.status = kExitOutputFailed;
    bundle.Discard();
    return out;
  }
  if (!bundle.WriteFile(kBundleReport, report, &out.error) ||
      !bundle.WriteFile(kBundleDevices, devices, &out.error) ||
      !bundle.WriteFile(kBundleEnvironment, environment, &out.error)) {
    out.status = kExitOutputFailed;
    bundle.Discard();
    return out;
  }
  if (installed.replay) {
    for (const std::string& failure : installed.replay->Failures())
      out.replayFailures.push_back(failure);
  }
  for (const char* name : {kBundleReport, kBundleDevices, kBundleRecording, kBundleEnvironment})
    out.files.push_back(base::JoinPath(bundle.path(), name));
  return out;
}

DiagnosticsOutcome SaveDiagnosticsIn(const Options& options, EnvironmentProbe& probe,
                                     const std::string& parent,
                                     std::shared_ptr<transport::HidPort> port) {
  BundleDirectory bundle;
  DiagnosticsOutcome out;
  if (!bundle.OpenNewIn(parent, std::time(nullptr), &out.error)) {
    out.status = kExitOutputFailed;
    return out;
  }
  return WriteDiagnosticsBundle(options, probe, bundle, std::move(port));
}

int RunDiagnose(const Options& options, EnvironmentProbe& probe) {
  std::string error;
  BundleDirectory bundle;
  if (!bundle.Open(options.outDir, std::time(nullptr), &error)) {
    PrintError(error);
    return kExitOutputFailed;
  }
  const DiagnosticsOutcome out = WriteDiagnosticsBundle(options, probe, bundle);
  if (out.keyNotChosen) {
    // Escaped where it was made; it may run over several lines.
    std::fprintf(stderr, "tolvane: %s\n", out.error.c_str());
    return out.status;
  }
  if (!out.error.empty()) {
    PrintError(out.error);
    return out.status;
  }
  for (const std::string& failure : out.replayFailures) PrintError("replay: " + failure);
  if (out.noKey) std::fprintf(stderr, "%s\n", ctap::kNoKeyText);
  // The directory named with its separator at the end, as a directory.
  const std::string shown = base::SanitizeUntrustedText(base::JoinPath(bundle.path(), ""));
  WriteText(stdout, "Diagnostics written to " + shown + ":\n");
  for (const std::string& file : out.files)
    WriteText(stdout, "  " + base::SanitizeUntrustedText(file) + "\n");
  return out.status;
}

}  // namespace tolvane::app
