#include <windows.h>

#include <algorithm>

#include "base/file_system.h"
#include "base/text.h"
#include "base/unique_fd.h"
#include "environment_probe.h"

namespace tolvane::app {

namespace {

// The version as the system itself has it: GetVersionExW lies to programs without a manifest
// that names Windows 10, RtlGetVersion does not.
std::string SystemVersion() {
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return "unknown";
  const auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (rtlGetVersion == nullptr || rtlGetVersion(&info) != 0) return "unknown";
  return base::Format("%lu.%lu.%lu", static_cast<unsigned long>(info.dwMajorVersion),
                      static_cast<unsigned long>(info.dwMinorVersion),
                      static_cast<unsigned long>(info.dwBuildNumber));
}

// wine reports the Windows version it imitates; it says it is wine through an export of its
// ntdll that Windows does not have.
std::string WineVersion() {
  using WineGetVersionFunction = const char*(CDECL*)();
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return {};
  const auto wineGetVersion = reinterpret_cast<WineGetVersionFunction>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
  const char* version = wineGetVersion != nullptr ? wineGetVersion() : nullptr;
  return version != nullptr ? std::string(version) : std::string();
}

}  // namespace

std::string SystemEnvironmentProbe::KernelText() {
  return "Windows " + SystemVersion();
}

std::optional<std::string> SystemEnvironmentProbe::ReadTextFile(const std::string& path,
                                                                size_t maxBytes) {
  std::string why;
  base::UniqueFd fd(base::OpenFileForReading(path, false, &why));
  if (fd.get() < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  while (text.size() < maxBytes) {
    const long n =
        base::ReadSome(fd.get(), buffer, std::min(sizeof buffer, maxBytes - text.size()));
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

// Nothing a Windows report lists comes from a directory or the group database.
std::vector<std::string> SystemEnvironmentProbe::ListFiles(const std::string& /*directory*/) {
  return {};
}

std::vector<std::string> SystemEnvironmentProbe::GroupNames() {
  return {};
}

std::optional<std::string> SystemEnvironmentProbe::WindowsVersionText() {
  const std::string wine = WineVersion();
  const std::string version = SystemVersion();
  if (wine.empty()) return version;
  return version + " (wine " + wine + ", not Windows itself)";
}

}  // namespace tolvane::app
