// One of our key implementations served over loopback UDP, one raw 64-byte CTAPHID report per
// datagram, for the hidraw rig (tests/rig/hidraw_rig.py) to put behind an emulated /dev/hidrawN.
//
//   rig_key_server [--touch-delay MS] [--no-pin]   the simulated key (the demo profile)
//   rig_key_server --replay FILE                   a recorded session played back as the key
//
// Binds an unused loopback port, prints "ready PORT" and serves whoever wrote last, until its
// standard input closes (the rig holds the other end, so the server never outlives it).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "transport/recording_format.h"
#include "transport/replay_port.h"

namespace {

constexpr size_t kPacketSize = 64;
// The simulated key answers within Write; a delayed answer (a touch, keepalives) is looked for
// this often.
constexpr int kAnswerPollMs = 10;

struct Options {
  int touchDelayMs = 0;
  bool pin = true;
  std::string replayFile;
};

bool ParseMilliseconds(std::string_view text, int* value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc{} && end == text.data() + text.size() && *value >= 0;
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--touch-delay" && i + 1 < argc) {
      if (!ParseMilliseconds(argv[++i], &options->touchDelayMs)) return false;
    } else if (word == "--no-pin") {
      options->pin = false;
    } else if (word == "--replay" && i + 1 < argc) {
      options->replayFile = argv[++i];
    } else {
      return false;
    }
  }
  return true;
}

std::shared_ptr<tolvane::transport::HidPort> MakeKey(const Options& options) {
  if (!options.replayFile.empty()) {
    tolvane::transport::Recording recording;
    std::string error;
    if (!tolvane::transport::LoadRecording(options.replayFile, &recording, &error)) {
      std::fprintf(stderr, "rig_key_server: %s\n", error.c_str());
      return nullptr;
    }
    std::shared_ptr<tolvane::transport::HidPort> replay =
        tolvane::transport::ReplayPort::Create(recording, &error);
    if (!replay) std::fprintf(stderr, "rig_key_server: %s\n", error.c_str());
    return replay;
  }
  tolvane::simkey::SimKeyConfig config = tolvane::simkey::DemoProfile();
  config.touchDelayMs = options.touchDelayMs;
  config.u2fTouchDelayMs = options.touchDelayMs;
  config.pinSet = options.pin;
  return std::make_shared<tolvane::simkey::SimulatedKey>(std::move(config));
}

int BindLoopback(uint16_t* port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

int Serve(tolvane::transport::HidPort& key) {
  uint16_t port = 0;
  const int fd = BindLoopback(&port);
  if (fd < 0) {
    std::perror("rig_key_server: bind");
    return 1;
  }
  const std::string path = key.Enumerate().at(0).path;
  const auto write = key.Open(path, tolvane::transport::OpenMode::kWrite);
  const auto read = key.Open(path, tolvane::transport::OpenMode::kRead);
  std::printf("ready %u\n", port);
  std::fflush(stdout);

  sockaddr_in host{};
  socklen_t hostSize = 0;
  std::vector<uint8_t> report(kPacketSize + 1);
  for (;;) {
    pollfd entries[2] = {{fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (::poll(entries, 2, kAnswerPollMs) > 0) {
      if (entries[1].revents != 0) {
        char scratch[64];
        if (::read(STDIN_FILENO, scratch, sizeof(scratch)) <= 0) break;
      }
      if ((entries[0].revents & POLLIN) != 0) {
        sockaddr_in from{};
        socklen_t fromSize = sizeof(from);
        report.assign(kPacketSize + 1, 0);
        const ssize_t n = ::recvfrom(fd, report.data() + 1, kPacketSize, 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (n == static_cast<ssize_t>(kPacketSize)) {
          host = from;
          hostSize = fromSize;
          key.Write(write, report);
        }
      }
    }
    while (hostSize != 0 && key.Read(read, report, 0) > 0) {
      if (::sendto(fd, report.data() + 1, kPacketSize, 0, reinterpret_cast<sockaddr*>(&host),
                   hostSize) != static_cast<ssize_t>(kPacketSize)) {
        std::perror("rig_key_server: sendto");
      }
    }
  }
  ::close(fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fputs("usage: rig_key_server [--touch-delay MS] [--no-pin] | --replay FILE\n", stderr);
    return 2;
  }
  std::shared_ptr<tolvane::transport::HidPort> key = MakeKey(options);
  if (!key) return 1;
  return Serve(*key);
}
