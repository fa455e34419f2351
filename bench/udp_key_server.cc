// The simulated key served over loopback UDP, one raw 64-byte CTAPHID report per datagram, the
// way firmware simulators expose themselves: the peer that `tolvane --udp PORT` and the libfido2
// client of process_cost.py are both measured against.
//
//   udp_key_server PORT [--log]
//
// Prints "ready" once it listens. With --log, the command and length of every request and answer
// go to standard error, one line each, so the exchanges a run makes can be counted.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"

namespace {

constexpr size_t kReportSize = 64;

// The message an initialisation packet starts: channel(4) command(1) length(2).
void LogMessage(const char* direction, const uint8_t* packet) {
  if ((packet[4] & 0x80) == 0) return;  // a continuation packet
  const unsigned length = (static_cast<unsigned>(packet[5]) << 8) | packet[6];
  std::fprintf(stderr, "%s 0x%02x length %u\n", direction, packet[4] & 0x7F, length);
}

int Serve(uint16_t port, bool log) {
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
  tolvane::simkey::SimulatedKey key(tolvane::simkey::DemoProfile());
  const std::string path = key.Enumerate()[0].path;
  const auto write = key.Open(path, tolvane::transport::OpenMode::kWrite);
  const auto read = key.Open(path, tolvane::transport::OpenMode::kRead);
  std::puts("ready");
  std::fflush(stdout);

  sockaddr_in host{};
  socklen_t hostSize = 0;
  std::vector<uint8_t> report(kReportSize + 1);
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    // The demo key answers within Write; the timeout only lets delayed answers out.
    if (::poll(&entry, 1, 20) > 0) {
      hostSize = sizeof(host);
      report.assign(kReportSize + 1, 0);
      const ssize_t n = ::recvfrom(fd, report.data() + 1, kReportSize, 0,
                                   reinterpret_cast<sockaddr*>(&host), &hostSize);
      if (n <= 0) continue;
      if (log) LogMessage("request", report.data() + 1);
      key.Write(write, report);
    }
    while (hostSize != 0 && key.Read(read, report, 0) > 0) {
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
  unsigned port = 0;
  const std::string_view text = argc > 1 ? argv[1] : "";
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (argc < 2 || argc > 3 || error != std::errc{} || end != text.data() + text.size() ||
      port == 0 || port > 65535 || (argc == 3 && std::strcmp(argv[2], "--log") != 0)) {
    std::fputs("usage: udp_key_server PORT [--log]\n", stderr);
    return 2;
  }
  return Serve(static_cast<uint16_t>(port), argc == 3);
}
