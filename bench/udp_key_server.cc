// The simulated key served over loopback UDP, one raw 64-byte CTAPHID report per datagram, the
// way firmware simulators expose themselves: the peer that `tolvane --udp PORT` and the libfido2
// client of process_cost.py are both measured against.
//
//   udp_key_server PORT [--log] [--poll-ms N]
//
// Prints "ready" once it listens. With --log, the command and length of every request and answer
// go to standard error, one line each, so the exchanges a run makes can be counted. With
// --poll-ms, the key sits behind the USB bus model: each report takes a poll slot of N ms, as on
// a full-speed key, so that a run costs the time a real key's would.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "simkey/usb_bus_model.h"

namespace {

constexpr size_t kReportSize = 64;

// The message an initialisation packet starts: channel(4) command(1) length(2).
void LogMessage(const char* direction, const uint8_t* packet) {
  if ((packet[4] & 0x80) == 0) return;  // a continuation packet
  const unsigned length = (static_cast<unsigned>(packet[5]) << 8) | packet[6];
  std::fprintf(stderr, "%s 0x%02x length %u\n", direction, packet[4] & 0x7F, length);
}

int Serve(uint16_t port, bool log, unsigned pollMs) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    std::perror("socket");
    return 1;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    std::perror("bind");
    ::close(fd);
    return 1;
  }
  tolvane::simkey::SteadyBusClock clock;
  std::shared_ptr<tolvane::transport::HidPort> simulated =
      std::make_shared<tolvane::simkey::SimulatedKey>(tolvane::simkey::DemoProfile());
  if (pollMs > 0) {
    simulated = std::make_shared<tolvane::simkey::UsbBusModel>(std::move(simulated), pollMs, clock);
  }
  tolvane::transport::HidPort& key = *simulated;
  const std::string path = key.Enumerate()[0].path;
  const auto write = key.Open(path, tolvane::transport::OpenMode::kWrite);
  const auto read = key.Open(path, tolvane::transport::OpenMode::kRead);
  // On the bus an answer is due a slot or more after its request: it is waited for in short
  // steps rather than the idle poll's.
  const int idleWaitMs = pollMs > 0 ? 1 : 20;
  const int answerWaitMs = static_cast<int>(2 * pollMs);
  std::puts("ready");
  std::fflush(stdout);

  sockaddr_in host{};
  socklen_t hostSize = 0;
  std::vector<uint8_t> report(kReportSize + 1);
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    // The demo key answers within Write; the timeout only lets delayed answers out.
    if (::poll(&entry, 1, idleWaitMs) > 0) {
      hostSize = sizeof(host);
      report.assign(kReportSize + 1, 0);
      const ssize_t n = ::recvfrom(fd, report.data() + 1, kReportSize, 0,
                                   reinterpret_cast<sockaddr*>(&host), &hostSize);
      if (n <= 0) continue;
      if (log) LogMessage("request", report.data() + 1);
      key.Write(write, report);
    }
    while (hostSize != 0 && key.Read(read, report, answerWaitMs) > 0) {
      if (log) LogMessage("answer", report.data() + 1);
      if (::sendto(fd, report.data() + 1, kReportSize, 0, reinterpret_cast<sockaddr*>(&host),
                   hostSize) != static_cast<ssize_t>(kReportSize)) {
        std::perror("sendto");
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto number = [](std::string_view text, unsigned max) -> std::optional<unsigned> {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value > max) return {};
    return value;
  };
  std::optional<unsigned> port = argc > 1 ? number(argv[1], 65535) : std::nullopt;
  bool log = false;
  std::optional<unsigned> pollMs = 0u;
  for (int i = 2; i < argc && port && pollMs; ++i) {
    if (std::strcmp(argv[i], "--log") == 0) {
      log = true;
    } else if (std::strcmp(argv[i], "--poll-ms") == 0 && i + 1 < argc) {
      pollMs = number(argv[++i], 1000);
    } else {
      port.reset();
    }
  }
  if (!port || *port == 0 || !pollMs) {
    std::fputs("usage: udp_key_server PORT [--log] [--poll-ms N]\n", stderr);
    return 2;
  }
  return Serve(static_cast<uint16_t>(*port), log, *pollMs);
}
