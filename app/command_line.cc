#include "command_line.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace tolvane::app {

const char kUsage[] =
    "Usage: tolvane [OPTIONS] [COMMAND]\n"
    "\n"
    "Inspects an attached USB FIDO security key.\n"
    "\n"
    "Commands:\n"
    "  (none)                      open the window\n"
    "  report [--json]             survey the key and print the four report lists\n"
    "  fetch fido2|u2f [--json] [--yes] [--pin-stdin]\n"
    "                              survey, then make the test registration and show the\n"
    "                              attestation certificates\n"
    "  devices [--json]            list the accepted HID interfaces\n"
    "\n"
    "Options:\n"
    "  --demo                      use the built-in simulated key\n"
    "  --udp [HOST:]PORT           use a software authenticator speaking CTAPHID over UDP\n"
    "                              (loopback only; default 127.0.0.1:8111)\n"
    "  --udp-listen PORT           local UDP port for its answers (default 7112)\n"
    "  --vendor-ids 0xAAAA,0xBBBB  the two accepted USB vendor ids\n"
    "  --yes                       answer the confirmation question with OK\n"
    "  --pin-stdin                 read the PIN as one line of standard input (a pipe or a\n"
    "                              file; at most 63 bytes)\n"
    "  --json                      print JSON instead of text\n"
    "  --help, --version\n"
    "\n"
    "Exit status:\n"
    "  0  done\n"
    "  1  no key found\n"
    "  2  usage error\n"
    "  3  the key did not answer, or the fetch failed\n"
    "  4  the PIN was needed, wrong or blocked\n"
    "  5  cancelled\n"
    "  6  the output could not be written\n";

namespace {

bool ParseNumber(std::string_view text, uint32_t max, uint32_t* value) {
  if (text.empty()) return false;
  std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const unsigned long parsed = std::strtoul(copy.c_str(), &end, 0);
  if (errno != 0 || end == copy.c_str() || *end != '\0' || parsed > max) return false;
  *value = static_cast<uint32_t>(parsed);
  return true;
}

// A port is decimal, 1 to 65535, digits only: no sign, no spaces, no 0x, and a leading zero does
// not make it octal ("010" is port 10).
bool ParsePort(std::string_view text, uint16_t* port) {
  unsigned value = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
  if (text.empty() || error != std::errc() || stop != end || value == 0 || value > 65535) {
    return false;
  }
  *port = static_cast<uint16_t>(value);
  return true;
}

bool ParseUdpAddress(std::string_view text, Options* options) {
  std::string host = "127.0.0.1";
  std::string_view port = text;
  const size_t colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    host = std::string(text.substr(0, colon));
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    }
  }
  uint16_t value = 0;
  if (host.empty() || !ParsePort(port, &value)) return false;
  options->udpHost = host;
  options->udpPort = value;
  return true;
}

bool ParseVendorIds(std::string_view text, Options* options) {
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  uint32_t first = 0;
  uint32_t second = 0;
  if (!ParseNumber(text.substr(0, comma), 0xFFFF, &first) ||
      !ParseNumber(text.substr(comma + 1), 0xFFFF, &second)) {
    return false;
  }
  options->vendorIds = std::make_pair(first, second);
  return true;
}

}  // namespace

std::optional<Options> ParseCommandLine(int argc, char** argv, std::string* error) {
  Options options;
  std::vector<std::string_view> words;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string_view* out) {
      if (i + 1 >= argc) {
        *error = std::string(arg) + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    std::string_view text;
    if (arg == "--help" || arg == "-h") {
      options.command = Command::kHelp;
      return options;
    } else if (arg == "--version") {
      options.command = Command::kVersion;
      return options;
    } else if (arg == "--demo") {
      options.demo = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--yes") {
      options.yes = true;
    } else if (arg == "--pin-stdin") {
      options.pinFromStdin = true;
    } else if (arg == "--udp") {
      if (!value(&text)) return std::nullopt;
      if (!ParseUdpAddress(text, &options)) {
        *error = "--udp wants [HOST:]PORT, a port from 1 to 65535";
        return std::nullopt;
      }
    } else if (arg == "--udp-listen") {
      if (!value(&text)) return std::nullopt;
      if (!ParsePort(text, &options.udpListenPort)) {
        *error = "--udp-listen wants a port number from 1 to 65535";
        return std::nullopt;
      }
    } else if (arg == "--vendor-ids") {
      if (!value(&text)) return std::nullopt;
      if (!ParseVendorIds(text, &options)) {
        *error = "--vendor-ids wants two ids, for example 0x1209,0xF1D0";
        return std::nullopt;
      }
    } else if (arg == "--screenshots") {
      if (!value(&text)) return std::nullopt;
      options.screenshotDir = std::string(text);
    } else if (!arg.empty() && arg[0] == '-') {
      *error = "unknown option " + std::string(arg);
      return std::nullopt;
    } else {
      words.push_back(arg);
    }
  }

  if (words.empty()) {
    options.command = Command::kWindow;
  } else if (words[0] == "report" && words.size() == 1) {
    options.command = Command::kReport;
  } else if (words[0] == "devices" && words.size() == 1) {
    options.command = Command::kDevices;
  } else if (words[0] == "fetch" && words.size() == 2 && words[1] == "fido2") {
    options.command = Command::kFetchFido2;
  } else if (words[0] == "fetch" && words.size() == 2 && words[1] == "u2f") {
    options.command = Command::kFetchU2f;
  } else if (words[0] == "fetch") {
    *error = "fetch wants fido2 or u2f";
    return std::nullopt;
  } else {
    *error = "unknown command " + std::string(words[0]);
    return std::nullopt;
  }
  return options;
}

}  // namespace tolvane::app
