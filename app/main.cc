// tolvane: the window, or the command line when a command is given.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "attestation/fido2_fetch.h"
#include "base/text.h"
#include "certificate_output.h"
#include "command_line.h"
#include "ctap/failure_text.h"
#include "device_choice.h"
#include "diagnose_command.h"
#include "each_key_report.h"
#include "environment_probe.h"
#include "exit_codes.h"
#include "hidraw_presence.h"
#include "interface_output.h"
#include "metadata_command.h"
#include "model/ports.h"
#include "option_warnings.h"
#include "port_selection.h"
#include "program_start.h"
#include "report/report_output.h"
#include "standard_streams.h"
#include "survey/device_survey.h"
#include "survey/no_key_diagnosis.h"
#include "terminal_prompts.h"
#include "touch_wait_signals.h"
#include "transport/hid_device_list.h"
#include "transport/recording_file.h"
#include "ui/job_status.h"
#include "ui/window_logic.h"
#include "version.h"
#include "window_launch.h"

namespace tolvane::app {
namespace {

using report::FormatDevicesJson;
using report::FormatDevicesText;
using report::FormatListsJson;
using report::FormatListsText;

int FetchExitCode(const attestation::FetchResult& result) {
  if (result.certificatesRendered > 0) return kExitOk;
  if (result.failure) return ExitCodeOf(*result.failure);
  switch (result.outcome) {
    case attestation::FetchOutcome::kPinNotGiven:
    case attestation::FetchOutcome::kPinRefused: return kExitPin;
    case attestation::FetchOutcome::kNotRun:
    case attestation::FetchOutcome::kCancelled: return kExitCancelled;
    default: return kExitKeyFailed;
  }
}

int RunDevices(transport::HidDeviceList& session, const Options& options) {
  session.SetTransportReady(true);
  transport::EnumerateDevices(session);
  if (options.all) {
    const auto& interfaces = session.interfaces();
    WriteText(stdout,
              options.json ? FormatInterfacesJson(interfaces) : FormatInterfacesText(interfaces));
    return kExitOk;
  }
  const auto& records = session.records();
  WriteText(stdout, options.json ? FormatDevicesJson(records) : FormatDevicesText(records));
  return kExitOk;
}

// What the run does after the survey, from the command.
struct FetchPlan {
  bool fetch = false;
  bool fido2 = false;
  CertificateOutput output;
  const char* kind() const { return fido2 ? "fido2" : "u2f"; }
};

FetchPlan PlanOf(const Options& options) {
  FetchPlan plan;
  plan.fetch = options.command == Command::kFetchFido2 || options.command == Command::kFetchU2f;
  plan.fido2 = options.command == Command::kFetchFido2;
  plan.output = {options.outDir, options.pem, options.force};
  return plan;
}

// The terminal's side of a key's waits: the touch prompt once (Ctrl+C then cancels), and each
// new status line (the fingerprint request, once; the keepalives while the key reads it repeat
// it). The logic copies its observers, so what they remember lives here.
class WaitPrinter {
 public:
  WaitPrinter(ui::WindowLogic& logic, TouchWaitSignals& signals) : logic_(logic) {
    logic.SetTouchObserver([this, &signals] {
      signals.TouchWaitBegins();
      if (touchPrompted_) return;
      touchPrompted_ = true;
      std::fprintf(stderr, "%s\n", ui::kTouchText);
    });
    logic.SetStatusObserver([this](const std::string& text) {
      if (text == lastStatus_) return;
      lastStatus_ = text;
      std::fprintf(stderr, "%s\n", text.c_str());
    });
  }
  ~WaitPrinter() {
    logic_.SetTouchObserver(nullptr);
    logic_.SetStatusObserver(nullptr);
  }
  WaitPrinter(const WaitPrinter&) = delete;
  WaitPrinter& operator=(const WaitPrinter&) = delete;

 private:
  ui::WindowLogic& logic_;
  bool touchPrompted_ = false;
  std::string lastStatus_;
};

// The fetch, then what --out asks of its certificates; `files` names what was written. Returns
// the exit status.
int RunFetch(ui::WindowLogic& logic, const FetchPlan& plan, std::vector<std::string>* files) {
  const attestation::FetchResult result = plan.fido2 ? logic.FetchFido2() : logic.FetchU2f();
  int status = FetchExitCode(result);
  model::KeyReport& report = logic.state().report;
  auto& certificates = plan.fido2 ? report.fido2.certificates : report.u2f.certificates;
  // The temporary files go at exit; what remains is what --out wrote, and only that is named.
  RemoveTemporaryFiles(certificates);
  std::string error;
  if (!plan.output.dir.empty() && !certificates.empty() &&
      !WriteCertificateFiles(plan.output, plan.kind(), certificates, files, &error)) {
    std::fprintf(stderr, "tolvane: %s\n", base::SanitizeUntrustedText(error).c_str());
    status = kExitOutputFailed;
  }
  for (size_t i = 0; i < certificates.size() && i < files->size(); ++i) {
    certificates[i].filePath = (*files)[i];
  }
  return status;
}

void PrintLists(const Options& options, model::WindowState& state, const TerminalPrompts& prompts,
                bool fetch, const std::vector<std::string>& files) {
  if (options.json) {
    WriteText(stdout, FormatListsJson(state, prompts.messages(), fetch ? &files : nullptr));
    return;
  }
  WriteText(stdout, FormatListsText(state));
  for (const auto& file : files) {
    WriteText(stdout, "Certificate file: " + base::SanitizeUntrustedText(file) + "\n");
  }
}

// Why no key was found, for the terminal.
void ExplainNoKey(const transport::HidDeviceList& session, const Options& options) {
  std::fprintf(stderr, "%s\n", ctap::kNoKeyText);
  // Only real keys have nodes; the simulated, UDP and replayed ones have none to look for.
  const bool realKeys = !options.demo && !options.udpHost && options.replayFile.empty();
  const std::string hint = realKeys ? NoHidrawNodeHint(kDeviceDirectory) : std::string();
  if (!hint.empty()) std::fprintf(stderr, "%s\n", hint.c_str());
  transport::SystemDeviceNodeProbe probe;
  for (const std::string& line : survey::DiagnoseNoKey(session.interfaces(), probe,
                                                       survey::DiagnosisAudience::kCommandLine)) {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

int RunSurveyAndFetch(transport::HidDeviceList& session, const Options& options) {
  const FetchPlan plan = PlanOf(options);
  // Where the certificates go is settled before the key is asked for a touch, not after.
  if (plan.fetch && !plan.output.dir.empty()) {
    std::string error;
    if (!CheckCertificateOutput(plan.output, plan.kind(),
                                plan.fido2 ? attestation::kMaxFido2Certificates : 1, &error)) {
      std::fprintf(stderr, "tolvane: %s\n", base::SanitizeUntrustedText(error).c_str());
      return kExitOutputFailed;
    }
  }
  TerminalPrompts prompts(options.yes, options.pinFromStdin);
  PrintingShell shell;
  model::SystemClock clock;
  ui::WindowLogic logic(session, prompts, shell, clock);
  {
    // Metadata that is missing or refused is said, and the run goes on without it.
    RunMetadata metadata = LoadRunMetadata(options, prompts);
    logic.SetMetadata(std::move(metadata.blob), std::move(metadata.notUsed));
  }
  TouchWaitSignals signals(session);
  auto waits = std::make_unique<WaitPrinter>(logic, signals);
  // A PIN given on standard input is for a script: the key is not asked for a fingerprint.
  logic.SetBuiltInVerificationAllowed(!options.pinFromStdin);

  // Success is what the key did, not whether rows were written: the identity rows are there
  // before the key is asked anything.
  const survey::SurveyOutcome outcome = logic.GetDeviceState("", "");
  int status = kExitOk;
  if (outcome == survey::SurveyOutcome::kNoKey) status = kExitNoKey;
  if (survey::KeyFailed(outcome)) status = kExitKeyFailed;
  std::vector<std::string> files;
  if (outcome == survey::SurveyOutcome::kSurveyed && plan.fetch) {
    status = RunFetch(logic, plan, &files);
  }
  waits.reset();
  // Interrupted while the key waited for its touch: the key was told to stop, and the run ends
  // as a declined touch does, whatever the key made of the cancel.
  if (signals.Interrupted()) status = kExitCancelled;

  PrintLists(options, logic.state(), prompts, plan.fetch, files);
  // A key that did not answer has had its warning already.
  if (outcome == survey::SurveyOutcome::kNoKey) ExplainNoKey(session, options);
  return status;
}

// Closes the recording and tells why a replay could not answer; an unwritten recording is an
// output failure.
int FinishSessionTaps(const InstalledPort& installed, int status) {
  if (installed.replay) {
    for (const std::string& failure : installed.replay->Failures()) {
      std::fprintf(stderr, "tolvane: replay: %s\n", failure.c_str());
    }
  }
  if (installed.recorder && !installed.recorder->Finish()) {
    // The unfinished file is gone by now; the reason names it.
    std::fprintf(stderr, "tolvane: %s\n",
                 base::SanitizeUntrustedText(installed.recorder->FailureReason()).c_str());
    return kExitOutputFailed;
  }
  return status;
}

int Run(int argc, char** argv) {
  std::string error;
  const auto options = ParseCommandLine(argc, argv, &error);
  if (!options) {
    std::fputs(UsageErrorText(error).c_str(), stderr);
    return kExitUsage;
  }
  // The window program warns for itself: it reads the same arguments.
  if (options->command != Command::kWindow) PrintOptionWarnings(*options);
  switch (options->command) {
    case Command::kHelp: WriteText(stdout, UsageOf(options->helpTopic)); return kExitOk;
    case Command::kVersion:
      WriteText(stdout, std::string("tolvane ") + kVersionText + "\n");
      return kExitOk;
    case Command::kDiagnose: {
      SystemEnvironmentProbe probe;
      return RunDiagnose(*options, probe);
    }
    case Command::kMdsUpdate:
    case Command::kMdsInfo:
    case Command::kMdsImport: return RunMds(*options);
    // The window's libraries stay out of this process: the window is a program of its own.
    case Command::kWindow: return ExecWindow(argv);
    default: break;
  }
  // A recording that cannot be created is an output failure, not a usage error.
  std::unique_ptr<transport::RecordingSink> recording;
  if (!options->recordFile.empty()) {
    recording =
        transport::RecordingFile::Create(base::CurrentDirectory(), options->recordFile, &error);
    if (!recording) {
      std::fprintf(stderr, "tolvane: %s\n", base::SanitizeUntrustedText(error).c_str());
      return kExitOutputFailed;
    }
  }
  transport::HidDeviceList session;
  InstalledPort installed;
  if (!InstallPort(*options, session, &error, &installed, std::move(recording))) {
    // The reason may quote a file name or a line of a recording.
    std::fprintf(stderr, "tolvane: %s\n", base::SanitizeUntrustedText(error).c_str());
    return kExitUsage;
  }

  int status = kExitOk;
  switch (options->command) {
    case Command::kDevices: status = RunDevices(session, *options); break;
    case Command::kReport:
      if (options->eachKey) {
        status = RunEachKey(session, *options);
        break;
      }
      [[fallthrough]];
    case Command::kFetchFido2:
    case Command::kFetchU2f:
      status = ApplyDeviceChoice(DeviceChoiceText(*options), session, &error);
      if (status == kExitOk) {
        status = RunSurveyAndFetch(session, *options);
      } else {
        std::fprintf(stderr, "tolvane: %s\n", error.c_str());
      }
      break;
    default: break;
  }
  transport::CloseAllDevices(session);
  return FinishSessionTaps(installed, status);
}

}  // namespace
}  // namespace tolvane::app

int main(int argc, char** argv) {
  if (!tolvane::app::SecureStandardDescriptors()) return tolvane::app::kExitOutputFailed;
  tolvane::app::PrepareStandardOutput();
  // UTF-8 arguments, held for the whole run, and the null-ended array the parser takes.
  std::vector<std::string> arguments = tolvane::app::ProgramArguments(argc, argv);
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  // Every write of the run is checked once more here, where standard output is closed.
  return tolvane::app::FinishOutput(
      tolvane::app::Run(static_cast<int>(arguments.size()), pointers.data()));
}
