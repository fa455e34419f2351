// The libfido2 peer of `tolvane --udp PORT report`: a libfido2 client process that makes the
// same number of CTAPHID exchanges with the same software authenticator over the same 64-byte
// datagram protocol (see transport/udp_port.cc), through libfido2's custom I/O functions.
//
//   fido2_udp_client PORT EXCHANGES GETINFOS
//
// It opens the device (CTAPHID INIT; libfido2 then asks authenticatorGetInfo itself), asks
// authenticatorGetInfo until GETINFOS of them were sent, and fills the remaining exchanges with
// clientPIN getPINRetries, a small request with a small answer like the survey's vendor queries.

#include <arpa/inet.h>
#include <fido.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kReportSize = 64;
constexpr uint8_t kCommandCbor = 0x90;
constexpr int kExitFailed = 3;

struct UdpDevice {
  int fd = -1;
  int requests = 0;  // initialisation packets written: one per exchange
  int getInfos = 0;
};

uint16_t g_port = 0;

void* Open(const char*) {
  auto* device = new UdpDevice;
  device->fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(g_port);
  if (device->fd < 0 ||
      ::connect(device->fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    if (device->fd >= 0) ::close(device->fd);
    delete device;
    return nullptr;
  }
  return device;
}

void Close(void* handle) {
  auto* device = static_cast<UdpDevice*>(handle);
  ::close(device->fd);
  delete device;
}

int Read(void* handle, unsigned char* buffer, size_t length, int timeoutMs) {
  auto* device = static_cast<UdpDevice*>(handle);
  pollfd entry{device->fd, POLLIN, 0};
  if (::poll(&entry, 1, timeoutMs < 0 ? -1 : timeoutMs) <= 0) return -1;
  const ssize_t n = ::recv(device->fd, buffer, length, 0);
  return n == static_cast<ssize_t>(kReportSize) ? static_cast<int>(n) : -1;
}

// libfido2 writes the report id first; the datagram carries the 64 bytes after it.
int Write(void* handle, const unsigned char* buffer, size_t length) {
  auto* device = static_cast<UdpDevice*>(handle);
  if (length != kReportSize + 1) return -1;
  const unsigned char* packet = buffer + 1;
  if ((packet[4] & 0x80) != 0) {
    ++device->requests;
    if (packet[4] == kCommandCbor && packet[7] == CTAP_CBOR_GETINFO) ++device->getInfos;
  }
  if (::send(device->fd, packet, kReportSize, 0) != static_cast<ssize_t>(kReportSize)) return -1;
  return static_cast<int>(length);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: fido2_udp_client PORT EXCHANGES GETINFOS\n", stderr);
    return 2;
  }
  g_port = static_cast<uint16_t>(std::atoi(argv[1]));
  const int exchanges = std::atoi(argv[2]);
  const int getInfos = std::atoi(argv[3]);
  fido_init(0);
  fido_dev_t* dev = fido_dev_new();
  const fido_dev_io_t io = {Open, Close, Read, Write};
  if (dev == nullptr || fido_dev_set_io_functions(dev, &io) != FIDO_OK ||
      fido_dev_open(dev, "udp") != FIDO_OK) {
    std::fputs("fido2_udp_client: cannot open the device\n", stderr);
    return kExitFailed;
  }
  auto* device = static_cast<UdpDevice*>(fido_dev_io_handle(dev));
  int status = 0;
  while (status == 0 && device->getInfos < getInfos) {
    fido_cbor_info_t* info = fido_cbor_info_new();
    if (fido_dev_get_cbor_info(dev, info) != FIDO_OK) status = kExitFailed;
    fido_cbor_info_free(&info);
  }
  while (status == 0 && device->requests < exchanges) {
    int retries = 0;
    if (fido_dev_get_retry_count(dev, &retries) != FIDO_OK) status = kExitFailed;
  }
  std::printf("%d exchanges, %d authenticatorGetInfo\n", device->requests, device->getInfos);
  fido_dev_close(dev);
  fido_dev_free(&dev);
  return status;
}
