#include "diagnose_command.h"

#include <cstdio>
#include <ctime>
#include <memory>

#include "base/text.h"
#include "crypto/library_version.h"
#include "diagnostics_bundle.h"
#include "environment_report.h"
#include "interface_output.h"
#include "model/ports.h"
#include "port_selection.h"
#include "report/report_output.h"
#include "standard_streams.h"
#include "survey/device_survey.h"
#include "terminal_prompts.h"
#include "transport/library_version.h"
#include "transport/recording_file.h"
#include "ui/window_logic.h"
#include "version.h"

#ifndef TOLVANE_BUILD_OPTIONS
#define TOLVANE_BUILD_OPTIONS "unknown"
#endif

namespace tolvane::app {

namespace {

// The same codes as the other commands (see main.cc).
constexpr int kExitOk = 0;
constexpr int kExitNoKey = 1;
constexpr int kExitUsage = 2;
constexpr int kExitKeyFailed = 3;

void PrintError(const std::string& error) {
  std::fprintf(stderr, "tolvane: %s\n", base::SanitizeUntrustedText(error).c_str());
}

}  // namespace

std::string DevicesJsonForBundle(transport::HidDeviceList& session) {
  session.TransportReady = true;
  transport::EnumerateDevices(session);
  return FormatInterfacesJson(session.interfaces);
}

int RunDiagnose(const Options& options, EnvironmentProbe& probe) {
  std::string error;
  BundleDirectory bundle;
  if (!bundle.Open(options.outDir, std::time(nullptr), &error)) {
    PrintError(error);
    return kExitOutputFailed;
  }
  auto recording = transport::RecordingFile::Create(bundle.fd(), kBundleRecording, &error,
                                                    bundle.path() + "/" + kBundleRecording);
  if (!recording) {
    PrintError(error);
    return kExitOutputFailed;
  }
  // Every maker's key: the bundle is for finding out why a key is not taken.
  Options surveyOptions = options;
  surveyOptions.anyVendor = true;
  transport::HidDeviceList session;
  InstalledPort installed;
  if (!InstallPort(surveyOptions, session, &error, &installed, std::move(recording))) {
    PrintError(error);
    return kExitUsage;
  }

  // The survey only: it asks for no PIN and makes no registration, so the bundle holds neither
  // PIN material nor key handles.
  TerminalPrompts prompts(/*yes=*/false, /*pinFromStdin=*/false);
  PrintingShell shell;
  model::SystemClock clock;
  ui::WindowLogic logic(session, prompts, shell, clock);
  const survey::SurveyOutcome outcome = logic.GetDeviceState("", "");
  int status = kExitOk;
  if (outcome == survey::SurveyOutcome::kNoKey) status = kExitNoKey;
  if (outcome == survey::SurveyOutcome::kKeyDidNotAnswer) status = kExitKeyFailed;
  const std::string report = report::FormatListsJson(logic.state(), prompts.messages(), nullptr);
  const std::string devices = DevicesJsonForBundle(session);
  transport::CloseAllDevices(session);
  const bool recorded = installed.recorder->Finish();

  const BuildDescription build{kVersionText, TOLVANE_BUILD_OPTIONS, transport::HidapiVersionText(),
                               crypto::MbedTlsVersionText()};
  const std::string environment = FormatEnvironment(probe, build);
  if (!recorded) {
    PrintError("cannot write " + bundle.path() + "/" + kBundleRecording);
    return kExitOutputFailed;
  }
  if (!bundle.WriteFile(kBundleReport, report, &error) ||
      !bundle.WriteFile(kBundleDevices, devices, &error) ||
      !bundle.WriteFile(kBundleEnvironment, environment, &error)) {
    PrintError(error);
    return kExitOutputFailed;
  }
  if (installed.replay) {
    for (const std::string& failure : installed.replay->Failures())
      PrintError("replay: " + failure);
  }
  if (outcome == survey::SurveyOutcome::kNoKey) std::fputs("No FIDO key found.\n", stderr);
  const std::string shown = base::SanitizeUntrustedText(bundle.path());
  WriteText(stdout, "Diagnostics written to " + shown + "/:\n");
  for (const char* name : {kBundleReport, kBundleDevices, kBundleRecording, kBundleEnvironment}) {
    WriteText(stdout, "  " + shown + "/" + name + "\n");
  }
  return status;
}

}  // namespace tolvane::app
