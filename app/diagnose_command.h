#pragma once

#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "diagnostics_bundle.h"
#include "environment_probe.h"
#include "transport/hid_port.h"

namespace tolvane::app {

// What writing a bundle came to, for the caller to show: the command line prints it, the
// window puts it in its status line.
struct DiagnosticsOutcome {
  int status = 0;                  // the exit status: that of the survey, or an output failure
  std::string error;               // why no bundle was written; empty when it was
  bool noKey = false;              // the survey found no FIDO key
  bool keyNotChosen = false;       // --device named no key, or several: `error` says which
  std::string directory;           // where it went
  std::vector<std::string> files;  // the paths written, in the bundle's order
  std::vector<std::string> replayFailures;  // where a replayed recording went astray
};

// Surveys the key the options name while recording it, and writes the bundle (report, devices,
// recording, environment) into `bundle`. Prints nothing. With `port`, that port is surveyed
// instead of a new one made from the options (the window's own, for a UDP authenticator whose
// address cannot be bound twice).
DiagnosticsOutcome WriteDiagnosticsBundle(const Options& options, EnvironmentProbe& probe,
                                          BundleDirectory& bundle,
                                          std::shared_ptr<transport::HidPort> port = nullptr);

// The window's Save diagnostics: a new DefaultBundleName folder inside `parent`, never one that
// exists already.
DiagnosticsOutcome SaveDiagnosticsIn(const Options& options, EnvironmentProbe& probe,
                                     const std::string& parent,
                                     std::shared_ptr<transport::HidPort> port = nullptr);

// `tolvane diagnose`: surveys the key the options name while recording it, and writes the
// bundle (report, devices, recording, environment). Prints where it went; returns the exit
// status (that of the survey, or an output failure).
int RunDiagnose(const Options& options, EnvironmentProbe& probe);

}  // namespace tolvane::app
