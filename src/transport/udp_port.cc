/*
 * Presents a software authenticator reached over UDP on loopback as one HID interface, so code
 * written against HidPort can speak CTAPHID to it. Create checks the host, binds a receiving
 * socket on the loopback address of the device's family and connects it to the device. The port
 * object owns that one socket for its whole life and closes it on destruction. Open hands out
 * numbered handles for the single enumerated path, and every handle shares the socket, so handles
 * only gate the other calls. Write drops the leading report-id byte and sends one packet per
 * datagram; Read puts one received packet back behind a zero report-id byte.
 */
#include "transport/udp_port.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstring>

#include "base/text.h"
#include "base/trace.h"
#include "protocol/ctaphid.h"
#include "transport/ctaphid_packet.h"

namespace tolvane::transport {

namespace {

// Bounds Flush, so a device that keeps sending cannot hold it in the loop; at most this many
// waiting datagrams are discarded per call.
constexpr int kMaxFlushDatagrams = 256;
constexpr uint16_t kVendorId = 0x1915;
constexpr uint16_t kProductId = 0x521F;
constexpr uint16_t kFidoUsage = 1;
constexpr const char* kPathPrefix = "udp:";

// The device's address, or false when `host` is not on loopback.
bool LoopbackAddress(std::string_view host, uint16_t port, sockaddr_storage* address,
                     socklen_t* size) {
  *address = {};
  // Only this name is mapped, and only to the IPv4 loopback; other names are not resolved, so they
  // fail both parses below and are refused.
  if (host == "localhost") host = "127.0.0.1";
  const std::string text(host);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    if ((ntohl(v4.s_addr) >> 24) != 127) return false;
    // Written into the caller's sockaddr_storage, which was zeroed on entry so the fields not set
    // here read as zero.
    auto* in = reinterpret_cast<sockaddr_in*>(address);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    in->sin_addr = v4;
    *size = sizeof(sockaddr_in);
    return true;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    if (!IN6_IS_ADDR_LOOPBACK(&v6)) return false;
    auto* in = reinterpret_cast<sockaddr_in6*>(address);
    in->sin6_family = AF_INET6;
    in->sin6_port = htons(port);
    in->sin6_addr = v6;
    *size = sizeof(sockaddr_in6);
    return true;
  }
  // Neither an IPv4 nor an IPv6 literal, such as a host name other than localhost.
  return false;
}

bool ParsePort(std::string_view text, uint16_t* port) {
  unsigned value = 0;
  // from_chars takes no sign or spaces and the whole text must be consumed, so "81x" and " 81"
  // fail; a value beyond unsigned range reports an error rather than wrapping.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // 0 and anything above 65535 are refused, so the cast below never truncates; "08111" still
  // parses as 8111.
  if (error != std::errc{} || end != text.data() + text.size() || value == 0 || value > 65535) {
    return false;
  }
  *port = static_cast<uint16_t>(value);
  return true;
}

std::string HostText(std::string_view host) {
  // A colon here can only come from an IPv6 literal, so the host is bracketed to keep the port
  // separable: "::1" gives "[::1]", and the device name becomes "[::1]:8111".
  if (host.find(':') != std::string_view::npos) {
    // Appended piecewise: g++ 12 at -O3 misreads "[" + std::string + "]" as an overlapping copy.
    std::string bracketed;
    bracketed.reserve(host.size() + 2);
    bracketed.push_back('[');
    bracketed.append(host);
    bracketed.push_back(']');
    return bracketed;
  }
  return std::string(host);
}

}  // namespace

std::unique_ptr<UdpPort> UdpPort::Create(const std::string& host, uint16_t devicePort,
                                         uint16_t listenPort, std::string* error) {
  // Brackets are removed so that "[::1]" and "::1" both reach the address parser.
  std::string bare = host;
  if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') {
    bare = bare.substr(1, bare.size() - 2);
  }
  sockaddr_storage device{};
  socklen_t deviceSize = 0;
  if (!LoopbackAddress(bare, devicePort, &device, &deviceSize)) {
    if (error) *error = "\"" + host + "\" is not a loopback address";
    return nullptr;
  }
  // Checked after the address, so a non-loopback host is reported first; LoopbackAddress itself
  // accepts port 0.
  if (devicePort == 0) {
    if (error) *error = "the device port must not be 0";
    return nullptr;
  }
  // The receiving socket takes the device's family so that it can be connected to the device
  // below.
  const int family = device.ss_family;
  SocketId fd{};
  if (!OpenDatagramSocket(family, &fd, error)) return nullptr;
  // Receive on the loopback address of the device's family.
  sockaddr_storage local{};
  socklen_t localSize = 0;
  // Both literals are loopback and always parse, so the result needs no check.
  LoopbackAddress(family == AF_INET ? "127.0.0.1" : "::1", listenPort, &local, &localSize);
  // getsockname reads the bound address back, so a listenPort of 0 yields the ephemeral port the
  // system chose, which listenPort() then reports.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), localSize) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0) {
    if (error) *error = base::Format("bind to port %u: %s", listenPort, LastSocketError().c_str());
    CloseSocket(fd);
    return nullptr;
  }
  // Connected to the device: the kernel then drops datagrams from anyone else, and an ICMP
  // "port unreachable" (no authenticator listening) comes back as ECONNREFUSED at once
  // instead of as ten seconds of silence per exchange.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&device), deviceSize) != 0) {
    if (error) *error = "connect: " + LastSocketError();
    CloseSocket(fd);
    return nullptr;
  }
  // Taken from the address getsockname filled in, not from the argument, and turned from network
  // to host byte order.
  const uint16_t bound = family == AF_INET
                             ? ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port)
                             : ntohs(reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port);
  // Serves both as the suffix of the enumerated path and in the product name Enumerate shows.
  std::string name = HostText(bare) + ":" + std::to_string(devicePort);
  // The constructor is private, so make_unique cannot reach it.
  return std::unique_ptr<UdpPort>(new UdpPort(fd, device, deviceSize, bound, std::move(name)));
}

bool UdpPort::ParseEndpoint(std::string_view text, std::string* host, uint16_t* port,
                            std::string* error) {
  std::string_view hostText = kDefaultHost;
  std::string_view portText = text;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find("]:");
    if (close == std::string_view::npos) {
      if (error) *error = "expected [HOST]:PORT";
      return false;
    }
    hostText = text.substr(1, close - 1);
    portText = text.substr(close + 2);
  } else if (const size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    hostText = text.substr(0, colon);
    portText = text.substr(colon + 1);
    if (hostText.find(':') != std::string_view::npos) {
      if (error) *error = "an IPv6 host goes in brackets: [HOST]:PORT";
      return false;
    }
  }
  if (hostText.empty() || !ParsePort(portText, port)) {
    if (error) *error = "expected [HOST:]PORT with PORT from 1 to 65535";
    return false;
  }
  *host = std::string(hostText);
  return true;
}

UdpPort::UdpPort(SocketId socket, const sockaddr_storage& device, socklen_t deviceSize,
                 uint16_t listenPort, std::string deviceName)
    : socket_(socket),
      device_(device),
      deviceSize_(deviceSize),
      listenPort_(listenPort),
      deviceName_(std::move(deviceName)) {}

// Only this object holds the socket, and copying is deleted, so it is closed once.
UdpPort::~UdpPort() {
  CloseSocket(socket_);
}

// Always exactly one interface, whether or not anything listens on the device's port; nothing is
// sent here.
std::vector<HidInterfaceInfo> UdpPort::Enumerate() {
  HidInterfaceInfo info;
  info.path = kPathPrefix + deviceName_;
  info.vendorId = kVendorId;
  info.productId = kProductId;
  info.release = 0;
  info.productName = "Software authenticator (" + deviceName_ + ")";
  info.usagePage = protocol::kFidoUsagePage;
  info.usage = kFidoUsage;
  return {info};
}

// The mode is ignored and no per-handle socket is made: every handle reads and writes the same
// socket_, so two open handles share one stream of datagrams. Handles count up from 1.
HidHandle UdpPort::Open(const std::string& path, OpenMode /*mode*/) {
  if (path != kPathPrefix + deviceName_) return kInvalidHandle;
  std::lock_guard lock(mutex_);
  const HidHandle handle = nextHandle_++;
  handles_.insert(handle);
  return handle;
}

void UdpPort::Close(HidHandle handle) {
  std::lock_guard lock(mutex_);
  handles_.erase(handle);
}

// Each report call checks its handle here first, so a closed or unknown handle fails without
// touching the socket.
bool UdpPort::IsOpen(HidHandle handle) {
  std::lock_guard lock(mutex_);
  return handles_.count(handle) != 0;
}

// Compares family, port and address only; for IPv6 the flow info and scope id are not looked at.
// Both sides are in network byte order, so no conversion is needed.
bool UdpPort::FromDevice(const sockaddr_storage& source) const {
  if (source.ss_family != device_.ss_family) return false;
  if (source.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(source);
    const auto& b = reinterpret_cast<const sockaddr_in&>(device_);
    return a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
  }
  const auto& a = reinterpret_cast<const sockaddr_in6&>(source);
  const auto& b = reinterpret_cast<const sockaddr_in6&>(device_);
  return a.sin6_port == b.sin6_port && std::memcmp(&a.sin6_addr, &b.sin6_addr, 16) == 0;
}

bool UdpPort::GetReportLengths(HidHandle handle, size_t* inputLength, size_t* outputLength) {
  if (!IsOpen(handle) || inputLength == nullptr || outputLength == nullptr) return false;
  *inputLength = kReportSize;
  *outputLength = kReportSize;
  return true;
}

void UdpPort::Flush(HidHandle handle) {
  if (!IsOpen(handle)) return;
  // Drops whatever is already queued so a stale answer from an earlier exchange is not read as the
  // next one; stops once DiscardWaiting returns false or after kMaxFlushDatagrams.
  std::array<uint8_t, protocol::kCtapHidPacketSize> scratch{};
  for (int i = 0; i < kMaxFlushDatagrams; ++i) {
    if (!DiscardWaiting(socket_, scratch)) break;
  }
}

int UdpPort::Write(HidHandle handle, std::span<const uint8_t> report) {
  // report[0] is the HID report id, which the device does not get; a report of fewer than two
  // bytes has no payload to send.
  if (!IsOpen(handle) || report.size() < 2) return -1;
  // At most one packet goes out: bytes past the packet size are not sent.
  const auto packet = report.subspan(1, std::min(report.size() - 1, protocol::kCtapHidPacketSize));
  // A short send counts as a failure; nothing is retried.
  if (Send(socket_, packet) != static_cast<long>(packet.size())) return -1;
  // Counts the report-id byte as written, the way a HID write does, so callers see the full report
  // length they passed when it fits one packet.
  return static_cast<int>(packet.size() + 1);
}

int UdpPort::Read(HidHandle handle, std::span<uint8_t> report, int timeoutMs) {
  if (!IsOpen(handle) || report.size() < kReportSize) return -1;
  using Clock = std::chrono::steady_clock;
  // A negative timeout becomes 0, so Read then takes only a datagram already waiting.
  const auto deadline = Clock::now() + std::chrono::milliseconds{std::max(timeoutMs, 0)};
  // Room for one byte more than a packet, so that a longer datagram shows its excess.
  std::array<uint8_t, protocol::kCtapHidPacketSize + 1> datagram{};
  // The time left is recomputed on each pass, so ignored datagrams use up the caller's timeout
  // instead of restarting it.
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int ready = WaitReadable(socket_, static_cast<int>(std::max<int64_t>(left, 0)));
    if (ready < 0) return -1;
    // 0 means the wait ran out: a timeout, not an error.
    if (ready == 0) return 0;
    sockaddr_storage source{};
    socklen_t sourceSize = sizeof(source);
    const long received = ReceiveFrom(socket_, datagram, &source, &sourceSize);
    // A retry only waits again; the same deadline still bounds it.
    if (received == kSocketRetry) continue;
    // Connection refused: nothing listens on the device's port.
    if (received < 0) return -1;
    // Only the device speaks to us; anything else on the port is ignored. A datagram is one
    // whole packet: a shorter or longer one is dropped, since padding or cutting it would make
    // up a report the device never sent.
    const bool fromDevice = FromDevice(source);
    if (fromDevice && static_cast<size_t>(received) != protocol::kCtapHidPacketSize) {
      base::Trace(static_cast<size_t>(received) > protocol::kCtapHidPacketSize
                      ? std::string("UdpPort: dropped a datagram longer than a packet")
                      : base::Format("UdpPort: dropped a datagram of %ld bytes", received));
    }
    if (!fromDevice || static_cast<size_t>(received) != protocol::kCtapHidPacketSize) {
      // An ignored datagram ends the read only once the deadline has passed; otherwise the loop
      // waits again for the time left.
      if (Clock::now() >= deadline) return 0;
      continue;
    }
    // Zeroed first so report[0], the report id, is 0 and any space past the packet is clean; the
    // packet goes in after that byte.
    std::fill(report.begin(), report.end(), uint8_t{0});
    std::copy_n(datagram.begin(), protocol::kCtapHidPacketSize, report.begin() + 1);
    return static_cast<int>(kReportSize);
  }
}

}  // namespace tolvane::transport
