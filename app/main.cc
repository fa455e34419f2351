// tolvane: the window, or the command line when a command is given.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "certificate_output.h"
#include "command_line.h"
#include "model/ports.h"
#include "port_selection.h"
#include "report/report_output.h"
#include "standard_streams.h"
#include "survey/device_survey.h"
#include "terminal_prompts.h"
#include "transport/hid_device_list.h"
#include "ui/window_logic.h"

#ifdef TOLVANE_HAVE_GUI
#include "ui/qt/window_main.h"
#endif

namespace tolvane::app {
namespace {

using report::FormatDevicesJson;
using report::FormatDevicesText;
using report::FormatListsJson;
using report::FormatListsText;

// The exit codes, as `tolvane --help` lists them.
constexpr int kExitOk = 0;
constexpr int kExitNoKey = 1;
constexpr int kExitUsage = 2;
constexpr int kExitKeyFailed = 3;  // the key did not answer, or the fetch rendered nothing
constexpr int kExitPin = 4;        // a PIN was needed and not given, or the key refused it
constexpr int kExitCancelled = 5;  // the question was declined, or the key confirmed a cancel

int FetchExitCode(const attestation::FetchResult& result) {
  if (result.certificatesRendered > 0) return kExitOk;
  switch (result.outcome) {
    case attestation::FetchOutcome::kPinNotGiven:
    case attestation::FetchOutcome::kPinRefused: return kExitPin;
    case attestation::FetchOutcome::kNotRun:
    case attestation::FetchOutcome::kCancelled: return kExitCancelled;
    default: return kExitKeyFailed;
  }
}

int RunDevices(transport::HidDeviceList& session, const Options& options) {
  session.TransportReady = true;
  transport::EnumerateDevices(session);
  const auto& records = session.records;
  WriteText(stdout, options.json ? FormatDevicesJson(records) : FormatDevicesText(records));
  return kExitOk;
}

int RunSurveyAndFetch(transport::HidDeviceList& session, const Options& options) {
  TerminalPrompts prompts(options.yes, options.pinFromStdin);
  PrintingShell shell;
  model::SystemClock clock;
  ui::WindowLogic logic(session, prompts, shell, clock);
  bool touchPrompted = false;
  logic.SetTouchObserver([&touchPrompted] {
    if (!touchPrompted) {
      touchPrompted = true;
      std::fputs("Touch your security key or verify your fingerprint\xE2\x80\xA6\n", stderr);
    }
  });

  // Success is what the key did, not whether rows were written: the identity rows are there
  // before the key is asked anything.
  const survey::SurveyOutcome outcome = logic.GetDeviceState("", "");
  model::WindowState& state = logic.state();
  const bool surveyed = outcome == survey::SurveyOutcome::kSurveyed;

  int status = kExitOk;
  if (outcome == survey::SurveyOutcome::kNoKey) status = kExitNoKey;
  if (outcome == survey::SurveyOutcome::kKeyDidNotAnswer) status = kExitKeyFailed;
  const bool fetch =
      options.command == Command::kFetchFido2 || options.command == Command::kFetchU2f;
  std::vector<std::string> files;
  if (surveyed && fetch) {
    // The tips row is row 0 of both certification lists.
    const bool fido2 = options.command == Command::kFetchFido2;
    const attestation::FetchResult result =
        fido2 ? logic.FetchFido2Certificates(0) : logic.FetchU2fCertificates(0);
    status = FetchExitCode(result);
    auto& certificates = fido2 ? state.fido2Certificates : state.u2fCertificates;
    // The temporary files go at exit; what remains is what --out wrote, and only that is named.
    RemoveTemporaryFiles(certificates);
    const CertificateOutput output{options.outDir, options.pem, options.force};
    std::string error;
    if (!output.dir.empty() && !certificates.empty() &&
        !WriteCertificateFiles(output, fido2 ? "fido2" : "u2f", certificates, &files, &error)) {
      std::fprintf(stderr, "tolvane: %s\n", base::SanitizeUntrustedText(error).c_str());
      status = kExitOutputFailed;
    }
    for (size_t i = 0; i < certificates.size() && i < files.size(); ++i) {
      certificates[i].filePath = files[i];
    }
  }
  logic.SetTouchObserver(nullptr);

  if (options.json) {
    WriteText(stdout, FormatListsJson(state, prompts.messages(), fetch ? &files : nullptr));
  } else {
    WriteText(stdout, FormatListsText(state));
    for (const auto& file : files) {
      WriteText(stdout, "Certificate file: " + base::SanitizeUntrustedText(file) + "\n");
    }
  }
  // A key that did not answer has had its warning already.
  if (outcome == survey::SurveyOutcome::kNoKey) std::fputs("No FIDO key found.\n", stderr);
  return status;
}

#ifdef TOLVANE_HAVE_GUI
// Qt aborts the process when it finds no display; say so plainly instead.
bool HaveDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}
#endif

int Run(int argc, char** argv) {
  std::string error;
  const auto options = ParseCommandLine(argc, argv, &error);
  if (!options) {
    std::fputs(UsageErrorText(error).c_str(), stderr);
    return kExitUsage;
  }
  switch (options->command) {
    case Command::kHelp: WriteText(stdout, UsageOf(options->helpTopic)); return kExitOk;
    case Command::kVersion: WriteText(stdout, "tolvane 1.0\n"); return kExitOk;
    default: break;
  }
  transport::HidDeviceList session;
  if (!InstallPort(*options, session, &error)) {
    std::fprintf(stderr, "tolvane: %s\n", error.c_str());
    return kExitUsage;
  }

  int status = kExitOk;
  switch (options->command) {
    case Command::kDevices: status = RunDevices(session, *options); break;
    case Command::kReport:
    case Command::kFetchFido2:
    case Command::kFetchU2f: status = RunSurveyAndFetch(session, *options); break;
    case Command::kWindow:
#ifdef TOLVANE_HAVE_GUI
      if (!HaveDisplay()) {
        std::fputs("No display found for the window; 'tolvane report' prints the same lists.\n",
                   stderr);
        status = kExitUsage;
        break;
      }
      status =
          ui::qt::RunWindow(argc, argv, session, ui::qt::WindowOptions{options->screenshotDir});
#else
      std::fputs("This build has no window; try 'tolvane report'.\n", stderr);
      status = kExitUsage;
#endif
      break;
    default: break;
  }
  transport::CloseAllDevices(session);
  return status;
}

}  // namespace
}  // namespace tolvane::app

int main(int argc, char** argv) {
  if (!tolvane::app::SecureStandardDescriptors()) return tolvane::app::kExitOutputFailed;
  // Every write of the run is checked once more here, where standard output is closed.
  return tolvane::app::FinishOutput(tolvane::app::Run(argc, argv));
}
