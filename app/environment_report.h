#pragma once

#include <string>

#include "environment_probe.h"

namespace tolvane::app {

// What this build is, for the top of the report.
struct BuildDescription {
  std::string version;
  std::string options;  // build type, sanitizers, window, accepted vendor ids
  std::string hidapiVersion;
  std::string mbedTlsVersion;
};

// The udev rule directories searched, system first.
inline constexpr const char* kUdevRuleDirectories[] = {"/usr/lib/udev/rules.d",
                                                       "/etc/udev/rules.d"};

// environment.txt of the diagnostics bundle: the build, the kernel, the distribution's
// PRETTY_NAME, the udev rules that mention hidraw or FIDO (file and matching lines) and the
// user's groups. On Windows the build and the Windows version only. Everything read from the
// machine is shown with control characters escaped.
std::string FormatEnvironment(EnvironmentProbe& probe, const BuildDescription& build);

}  // namespace tolvane::app
