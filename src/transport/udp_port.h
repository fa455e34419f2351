#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "transport/datagram_socket.h"
#include "transport/hid_port.h"

namespace tolvane::transport {

// A software authenticator on this machine that exchanges raw 64-byte CTAPHID reports (without
// the report-id byte) as UDP datagrams. We send to the device's port and receive on our own,
// both on loopback only. It enumerates as one FIDO interface of vendor 0x1915, product 0x521F.
class UdpPort : public HidPort {
 public:
  static constexpr const char* kDefaultHost = "127.0.0.1";
  static constexpr uint16_t kDefaultDevicePort = 8111;
  static constexpr uint16_t kDefaultListenPort = 7112;

  // Binds the receiving socket on loopback (`listenPort` 0 takes an ephemeral port). Returns
  // null with a reason in `error` when `host` is not a loopback address (127.0.0.0/8, ::1,
  // "localhost") or the socket cannot be bound.
  static std::unique_ptr<UdpPort> Create(const std::string& host, uint16_t devicePort,
                                         uint16_t listenPort, std::string* error);

  // Parses "[HOST:]PORT" (an IPv6 host in brackets); HOST defaults to kDefaultHost. Does not
  // judge the host: Create does.
  static bool ParseEndpoint(std::string_view text, std::string* host, uint16_t* port,
                            std::string* error);

  ~UdpPort() override;
  UdpPort(const UdpPort&) = delete;
  UdpPort& operator=(const UdpPort&) = delete;

  // The port we receive on, as bound.
  uint16_t listenPort() const { return listenPort_; }
  // "HOST:PORT" of the device, an IPv6 host in brackets.
  const std::string& deviceName() const { return deviceName_; }

  std::vector<HidInterfaceInfo> Enumerate() override;
  HidHandle Open(const std::string& path, OpenMode mode) override;
  void Close(HidHandle handle) override;
  bool GetReportLengths(HidHandle handle, size_t* inputLength, size_t* outputLength) override;
  void Flush(HidHandle handle) override;
  int Write(HidHandle handle, std::span<const uint8_t> report) override;
  int Read(HidHandle handle, std::span<uint8_t> report, int timeoutMs) override;

 private:
  UdpPort(SocketId socket, const sockaddr_storage& device, socklen_t deviceSize,
          uint16_t listenPort, std::string deviceName);
  bool IsOpen(HidHandle handle);
  bool FromDevice(const sockaddr_storage& source) const;

  const SocketId socket_;
  const sockaddr_storage device_;
  const socklen_t deviceSize_;
  const uint16_t listenPort_;
  const std::string deviceName_;
  std::mutex mutex_;
  std::set<HidHandle> handles_;
  HidHandle nextHandle_ = 1;
};

}  // namespace tolvane::transport
