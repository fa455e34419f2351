/*
 * A simulated key relayed over a loopback UDP socket. The constructor binds the socket to a free
 * loopback port, opens write and read handles on the key's first enumerated path, and starts a
 * relay thread only once a port is known. Each received datagram goes to the key as a 65-byte
 * report with a leading zero byte, and every reply the key has ready goes back to the latest
 * sender. The destructor stops and joins the thread before closing the socket.
 */
#pragma once

// A simulated key behind a loopback UDP socket, the way firmware simulators expose themselves:
// what `--udp` reaches.

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "transport/datagram_socket.h"

namespace tolvane::test_support {

// Relays raw 64-byte CTAPHID packets between a UDP socket and a SimulatedKey.
class UdpKeyBridge {
 public:
  explicit UdpKeyBridge(simkey::SimKeyConfig config = simkey::DemoProfile())
      : key_(std::move(config)) {
    open_ = transport::OpenDatagramSocket(AF_INET, &socket_, nullptr);
    // The port stays 0, so bind picks a free one, which getsockname then reads back into
    // `address`.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (open_ && ::bind(socket_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      port_ = ntohs(address.sin_port);
    }
    const std::string path = key_.Enumerate()[0].path;
    write_ = key_.Open(path, transport::OpenMode::kWrite);
    read_ = key_.Open(path, transport::OpenMode::kRead);
    if (port_ != 0) thread_ = std::thread([this] { Run(); });
  }
  ~UdpKeyBridge() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (open_) transport::CloseSocket(socket_);
  }
  // 0 when no socket could be bound.
  uint16_t port() const { return port_; }
  // The key behind the socket, for what it was asked.
  const simkey::SimulatedKey& key() const { return key_; }

 private:
  void Run() {
    sockaddr_storage host{};
    // Zero until the first datagram arrives, which keeps replies from being read before anyone can
    // receive them.
    socklen_t hostSize = 0;
    std::vector<uint8_t> report(65);
    while (!stop_) {
      if (transport::WaitReadable(socket_, 5) == 1) {
        sockaddr_storage source{};
        socklen_t sourceSize = sizeof(source);
        // Byte 0 stays zero before the 64 received bytes, and a short datagram leaves the rest
        // zero.
        report.assign(65, 0);
        const long n = transport::ReceiveFrom(socket_, std::span<uint8_t>(report.data() + 1, 64),
                                              &source, &sourceSize);
        if (n > 0) {
          host = source;
          hostSize = sourceSize;
          key_.Write(write_, report);
        }
      }
      // A zero timeout drains every ready reply without blocking the next wait.
      while (hostSize != 0 && key_.Read(read_, report, 0) > 0) {
        ::sendto(socket_, reinterpret_cast<const char*>(report.data() + 1), 64, 0,
                 reinterpret_cast<const sockaddr*>(&host), hostSize);
      }
    }
  }

  simkey::SimulatedKey key_;
  transport::HidHandle write_;
  transport::HidHandle read_;
  transport::SocketId socket_{};
  bool open_ = false;
  uint16_t port_ = 0;
  // Set by the destructor's thread and read by `Run`, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tolvane::test_support
