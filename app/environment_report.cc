/*
 * Builds the text of environment.txt from an EnvironmentProbe and a BuildDescription. The build
 * lines come first, followed either by the Windows version alone or by the kernel, distribution,
 * groups and matching udev rule lines. Every file read is capped in size. Only PRETTY_NAME and the
 * rule lines that mention hidraw or fido, in any case, are kept. Text read from the machine, and
 * the mbedTLS version, pass through SanitizeUntrustedText before they reach the output.
 */
#include "environment_report.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace tolvane::app {

namespace {

constexpr size_t kMaxOsReleaseBytes = 64 * 1024;
constexpr size_t kMaxRulesFileBytes = 1024 * 1024;
constexpr size_t kMaxLinesPerRulesFile = 50;

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The char is passed as unsigned char because std::tolower on a negative value is undefined.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  // Splits on '\n' only, so a '\r' stays on its line; a trailing newline adds no empty line, and
  // "a\n\nb" gives "a", "", "b".
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

// PRETTY_NAME of an os-release file (its value unquoted), or empty.
std::string PrettyName(std::string_view osRelease) {
  constexpr std::string_view kKey = "PRETTY_NAME=";
  for (std::string_view line : Lines(osRelease)) {
    if (!line.starts_with(kKey)) continue;
    line.remove_prefix(kKey.size());
    // Quotes are stripped only when the value starts and ends with the same quote mark; escapes
    // inside the value are left alone.
    if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') &&
        line.back() == line.front()) {
      line = line.substr(1, line.size() - 2);
    }
    // The first PRETTY_NAME line decides; an empty value makes Distribution try the next file.
    return std::string(line);
  }
  return {};
}

std::string Distribution(EnvironmentProbe& probe) {
  // /usr/lib/os-release is used only when /etc/os-release is missing or has no usable PRETTY_NAME.
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    const auto text = probe.ReadTextFile(path, kMaxOsReleaseBytes);
    if (!text) continue;
    const std::string name = PrettyName(*text);
    if (!name.empty()) return name;
  }
  return "unknown";
}

void AppendUdevRules(EnvironmentProbe& probe, std::string* out) {
  *out += "udev rules mentioning hidraw or FIDO:\n";
  bool any = false;
  for (const char* directory : kUdevRuleDirectories) {
    for (const std::string& name : probe.ListFiles(directory)) {
      if (!name.ends_with(".rules")) continue;
      const std::string path = std::string(directory) + "/" + name;
      // A rules file larger than 1 MiB is judged on its first 1 MiB only.
      const auto text = probe.ReadTextFile(path, kMaxRulesFileBytes);
      if (!text) continue;
      std::vector<std::string_view> matching;
      size_t more = 0;
      for (const std::string_view line : Lines(*text)) {
        const std::string lower = Lower(line);
        // Matching is done on the lowercased line, but the original line is what gets printed.
        if (lower.find("hidraw") == std::string::npos && lower.find("fido") == std::string::npos) {
          continue;
        }
        // At most 50 lines per file are shown and the rest are only counted: 53 matches print 50
        // lines, then "(3 more lines)".
        if (matching.size() < kMaxLinesPerRulesFile) {
          matching.push_back(line);
        } else {
          ++more;
        }
      }
      if (matching.empty()) continue;
      any = true;
      *out += "  " + base::SanitizeUntrustedText(path) + "\n";
      for (const std::string_view line : matching) {
        *out += "    " + base::SanitizeUntrustedText(line) + "\n";
      }
      if (more > 0) *out += "    (" + std::to_string(more) + " more lines)\n";
    }
  }
  if (!any) *out += "  (none)\n";
}

}  // namespace

std::string FormatEnvironment(EnvironmentProbe& probe, const BuildDescription& build) {
  std::string out;
  out += "Tolvane: " + build.version + "\n";
  out += "Build: " + build.options + "\n";
  out += "hidapi: " + build.hidapiVersion + "\n";
  out += "mbedTLS: " + base::SanitizeUntrustedText(build.mbedTlsVersion) + "\n";
  // Windows has no udev and no groups that decide who may open a key: its version is the fact.
  if (const auto windows = probe.WindowsVersionText()) {
    out += "Windows: " + base::SanitizeUntrustedText(*windows) + "\n";
    return out;
  }
  out += "Kernel: " + base::SanitizeUntrustedText(probe.KernelText()) + "\n";
  out += "Distribution: " + base::SanitizeUntrustedText(Distribution(probe)) + "\n";
  std::string groups;
  for (const std::string& name : probe.GroupNames()) {
    // The groups go on one line, separated by spaces, in the probe's order.
    groups += (groups.empty() ? "" : " ") + base::SanitizeUntrustedText(name);
  }
  out += "Groups: " + (groups.empty() ? std::string("(none)") : groups) + "\n";
  AppendUdevRules(probe, &out);
  return out;
}

}  // namespace tolvane::app
