#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tolvane::app {

enum class Command { kWindow, kReport, kDevices, kFetchFido2, kFetchU2f, kHelp, kVersion };

struct Options {
  Command command = Command::kWindow;
  bool demo = false;
  bool json = false;
  bool yes = false;
  bool pinFromStdin = false;
  std::optional<std::string> udpHost;  // set with --udp
  uint16_t udpPort = 8111;
  uint16_t udpListenPort = 7112;
  std::optional<std::pair<uint32_t, uint32_t>> vendorIds;
  std::string screenshotDir;  // window only: save one picture per tab and quit
  std::string outDir;         // fetch: --out DIR
  bool pem = false;           // fetch: --pem
  bool force = false;         // fetch: --force
};

// Parses argv; on a usage error returns nullopt and puts the reason into `error`.
std::optional<Options> ParseCommandLine(int argc, char** argv, std::string* error);

extern const char kUsage[];

}  // namespace tolvane::app
