/*
 * Tests UdpPort, which presents a software authenticator reached over loopback UDP as one HID
 * interface. A Peer socket plays the device or a stranger. Writes must drop the report ID and send
 * the 64-byte packet as one datagram, and reads must take only whole 64-byte datagrams from the
 * device and put a zero report ID in front. Further tests cover flushing, closed handles, an
 * unreachable port that fails the read, and a full CTAPHID exchange through HidDeviceList against
 * an echo thread. The last tests cover which hosts Create accepts and how ParseEndpoint splits
 * endpoint text.
 */
#include "transport/udp_port.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "protocol/ctaphid.h"
#include "transport/ctaphid_exchange.h"
#include "transport/datagram_socket.h"
#include "transport/hid_device_list.h"

namespace tolvane::transport {
namespace {

// A UDP socket on 127.0.0.1 with an ephemeral port: the device, or a stranger. Made with the
// port's own socket calls, so that it runs wherever the port does.
class Peer {
 public:
  Peer() {
    // open_ records whether the socket exists, so the destructor closes only a socket that was
    // opened.
    open_ = OpenDatagramSocket(AF_INET, &socket_, nullptr);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    // Binding with sin_port left at zero lets the system pick a free port, and getsockname reads
    // it back; if any step fails, port_ stays 0, which SetUp asserts against.
    if (open_ && ::bind(socket_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~Peer() {
    if (open_) CloseSocket(socket_);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  uint16_t port() const { return port_; }

  // The result of sendto is ignored, so a failed send shows up only as a Receive or Read that gets
  // nothing.
  void SendTo(uint16_t port, const std::vector<uint8_t>& datagram) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    ::sendto(socket_, reinterpret_cast<const char*>(datagram.data()),
             static_cast<int>(datagram.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  }

  // One datagram, or empty after `timeoutMs`.
  std::vector<uint8_t> Receive(int timeoutMs, uint16_t* from = nullptr) {
    // Anything but 1 from WaitReadable (a timeout or an error) gives an empty vector, which
    // callers take as nothing received.
    if (WaitReadable(socket_, timeoutMs) != 1) return {};
    std::vector<uint8_t> datagram(2048);
    sockaddr_storage source{};
    socklen_t size = sizeof(source);
    const long n = ReceiveFrom(socket_, datagram, &source, &size);
    // A zero or negative count from ReceiveFrom leaves an empty datagram; otherwise the buffer is
    // trimmed to the bytes that arrived.
    datagram.resize(n > 0 ? static_cast<size_t>(n) : 0);
    // Reading the source as sockaddr_in holds because the socket was opened as AF_INET.
    if (from) *from = ntohs(reinterpret_cast<const sockaddr_in&>(source).sin_port);
    return datagram;
  }

 private:
  SocketId socket_{};
  bool open_ = false;
  uint16_t port_ = 0;
};

// Byte i is seed + i, wrapping past 255, so different seeds give packets that can be told apart:
// Packet(9) is 9, 10, …, 72.
std::vector<uint8_t> Packet(uint8_t seed) {
  std::vector<uint8_t> packet(64);
  for (size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<uint8_t>(seed + i);
  return packet;
}

class UdpPortTest : public ::testing::Test {
 protected:
  // The port is aimed at the device Peer's port with 0 as its listen port, after which
  // listenPort() must still be non-zero.
  void SetUp() override {
    ASSERT_NE(device.port(), 0);
    std::string error;
    port = UdpPort::Create("127.0.0.1", device.port(), 0, &error);
    ASSERT_NE(port, nullptr) << error;
    ASSERT_NE(port->listenPort(), 0);
  }

  Peer device;
  std::unique_ptr<UdpPort> port;
};

TEST_F(UdpPortTest, EnumeratesOneFidoInterface) {
  const auto interfaces = port->Enumerate();
  ASSERT_EQ(interfaces.size(), 1u);
  const HidInterfaceInfo& info = interfaces[0];
  EXPECT_EQ(info.vendorId, 0x1915);
  EXPECT_EQ(info.productId, 0x521F);
  EXPECT_EQ(info.release, 0);
  EXPECT_EQ(info.usagePage, 0xF1D0);
  EXPECT_EQ(info.usage, 1);
  EXPECT_EQ(info.productName,
            "Software authenticator (127.0.0.1:" + std::to_string(device.port()) + ")");
  // Only the enumerated path opens; any other path, such as a hidraw node, gives kInvalidHandle.
  EXPECT_NE(port->Open(info.path, OpenMode::kRead), kInvalidHandle);
  EXPECT_EQ(port->Open("/dev/hidraw0", OpenMode::kRead), kInvalidHandle);
}

// A 65-byte report is report ID 0 followed by the packet: Write reports all 65 bytes, yet the
// device gets only the 64 packet bytes, sent from listenPort.
TEST_F(UdpPortTest, WritesThePacketWithoutTheReportId) {
  const HidHandle handle = port->Open(port->Enumerate()[0].path, OpenMode::kWrite);
  std::vector<uint8_t> report = {0x00};
  const std::vector<uint8_t> packet = Packet(1);
  report.insert(report.end(), packet.begin(), packet.end());
  EXPECT_EQ(port->Write(handle, report), 65);
  uint16_t from = 0;
  EXPECT_EQ(device.Receive(2000, &from), packet);
  EXPECT_EQ(from, port->listenPort()) << "the device answers where we listen";
}

// The stranger's packet arrives first, yet the read returns the device's packet, and the 20 ms
// read that follows gets nothing, so the stranger's datagram was dropped rather than queued.
TEST_F(UdpPortTest, ReadsTheDevicesPacketsAndIgnoresStrangers) {
  const HidHandle handle = port->Open(port->Enumerate()[0].path, OpenMode::kRead);
  Peer stranger;
  stranger.SendTo(port->listenPort(), Packet(50));
  device.SendTo(port->listenPort(), Packet(9));

  // The 0xEE fill shows whether Read really wrote the zero report ID into byte 0.
  std::vector<uint8_t> report(65, 0xEE);
  ASSERT_EQ(port->Read(handle, report, 2000), 65);
  EXPECT_EQ(report[0], 0);
  EXPECT_EQ(std::vector<uint8_t>(report.begin() + 1, report.end()), Packet(9));
  EXPECT_EQ(port->Read(handle, report, 20), 0) << "nothing else came from the device";
}

class UdpPortDatagramSizeTest : public UdpPortTest, public ::testing::WithParamInterface<size_t> {};

// A datagram of any size but 64 makes the read time out with 0 rather than yield a partial or
// padded report; a good packet that follows a bad one comes through intact.
TEST_P(UdpPortDatagramSizeTest, DatagramThatIsNotOnePacketIsDropped) {
  const HidHandle handle = port->Open(port->Enumerate()[0].path, OpenMode::kRead);
  std::vector<uint8_t> wrong = Packet(40);
  wrong.resize(GetParam(), 0x5A);
  device.SendTo(port->listenPort(), wrong);
  std::vector<uint8_t> report(65, 0xEE);
  EXPECT_EQ(port->Read(handle, report, 50), 0) << "a report made up from the datagram";

  // The next whole packet is read as it came, with nothing of the dropped one in it.
  device.SendTo(port->listenPort(), wrong);
  device.SendTo(port->listenPort(), Packet(9));
  ASSERT_EQ(port->Read(handle, report, 2000), 65);
  EXPECT_EQ(std::vector<uint8_t>(report.begin() + 1, report.end()), Packet(9));
}

// 63 and 65 lie on either side of the 64-byte packet; 1 and 2048 are the extremes.
INSTANTIATE_TEST_SUITE_P(Sizes, UdpPortDatagramSizeTest,
                         ::testing::Values(1, 10, 63, 65, 100, 2048));

// A Peer is bound and destroyed to free its port, then a report is written there; on loopback the
// ICMP "port unreachable" must make Read return -1 well before its 5000 ms timeout.
TEST(UdpPortAbsentDeviceTest, NoAuthenticatorListeningFailsTheReadInsteadOfWaiting) {
#ifdef _WIN32
  // Windows reports the ICMP "port unreachable" as WSAECONNRESET; wine 8 does not pass it on.
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr) {
    GTEST_SKIP() << "wine does not report an unreachable UDP port";
  }
#endif
  uint16_t closedPort = 0;
  {
    Peer gone;  // takes an ephemeral port and gives it back
    closedPort = gone.port();
  }
  std::string error;
  auto port = UdpPort::Create("127.0.0.1", closedPort, 0, &error);
  ASSERT_NE(port, nullptr) << error;
  const std::string path = port->Enumerate()[0].path;
  const HidHandle write = port->Open(path, OpenMode::kWrite);
  const HidHandle read = port->Open(path, OpenMode::kRead);
  std::vector<uint8_t> report(65, 0);
  ASSERT_EQ(port->Write(write, report), 65);
  // Loopback answers with "port unreachable"; a timeout (0) would mean it went unnoticed.
  EXPECT_EQ(port->Read(read, report, 5000), -1);
}

// Packet(2) waits in the queue after the first read; Flush discards it, so the next read returns
// Packet(3), checked by its first byte, 3.
TEST_F(UdpPortTest, FlushDropsWaitingPackets) {
  const HidHandle handle = port->Open(port->Enumerate()[0].path, OpenMode::kRead);
  device.SendTo(port->listenPort(), Packet(1));
  device.SendTo(port->listenPort(), Packet(2));
  std::vector<uint8_t> report(65);
  // Loopback delivers at once: with the first read, the second waits in the queue.
  ASSERT_EQ(port->Read(handle, report, 2000), 65);
  port->Flush(handle);
  device.SendTo(port->listenPort(), Packet(3));
  ASSERT_EQ(port->Read(handle, report, 2000), 65);
  EXPECT_EQ(report[1], Packet(3)[0]);
}

// After Close, the handle is refused by both Read and Write with -1.
TEST_F(UdpPortTest, ClosedHandleFails) {
  const HidHandle handle = port->Open(port->Enumerate()[0].path, OpenMode::kRead);
  port->Close(handle);
  std::vector<uint8_t> report(65);
  EXPECT_EQ(port->Read(handle, report, 10), -1);
  EXPECT_EQ(port->Write(handle, report), -1);
}

// A minimal CTAPHID device on the peer socket: allocates channel 01020304 and echoes each
// single-packet request reversed, for a bounded number of packets.
void RunEchoDevice(Peer& device, uint16_t hostPort, std::atomic<bool>& stop) {
  // The loop stops after 16 packets of 64 bytes or once stop is set, and the 100 ms receive
  // timeout lets it check stop; datagrams of other sizes are skipped and not counted.
  for (int packets = 0; packets < 16 && !stop;) {
    std::vector<uint8_t> in = device.Receive(100);
    if (in.size() != 64) continue;
    ++packets;
    std::vector<uint8_t> out(64, 0);
    // When byte 4 (the command, after the 4-byte channel) is 0x86, the reply goes on channel
    // FFFFFFFF with payload length 17, the request's 8 bytes from offset 7 copied back, and
    // channel 01020304 at offsets 15–18.
    if (in[4] == 0x86) {
      std::fill(out.begin(), out.begin() + 4, 0xFF);
      out[4] = 0x86;
      out[6] = 17;
      std::copy_n(in.begin() + 7, 8, out.begin() + 7);
      const std::array<uint8_t, 4> channel = {1, 2, 3, 4};
      std::copy(channel.begin(), channel.end(), out.begin() + 15);
    } else {
      // The 7 header bytes (channel, command, length) are copied as they are, and the in[6]
      // payload bytes are reversed; this only works when in[5] is zero and the payload fits in one
      // packet.
      std::copy_n(in.begin(), 7, out.begin());
      const size_t length = in[6];
      std::reverse_copy(in.begin() + 7, in.begin() + 7 + static_cast<long>(length),
                        out.begin() + 7);
    }
    device.SendTo(hostPort, out);
  }
}

// HidDeviceList shares ownership of the port, so it is moved into a shared_ptr; the echo device
// reverses the CBOR payload {1, 2, 3}, so the answer must be {3, 2, 1}.
TEST_F(UdpPortTest, CarriesACtapHidExchange) {
  std::shared_ptr<UdpPort> shared = std::move(port);
  HidDeviceList list(shared);
  list.SetTransportReady(true);
  EnumerateDevices(list);
  ASSERT_EQ(SelectDevice(list, 0, 0), transport::Selection::kSelected);

  std::atomic<bool> stop{false};
  // std::ref hands the thread the fixture's non-copyable Peer and the shared stop flag rather than
  // copies.
  std::thread echo(RunEchoDevice, std::ref(device), shared->listenPort(), std::ref(stop));
  const base::Result<std::vector<uint8_t>> response =
      ExchangeMessage(list.session(), std::vector<uint8_t>{1, 2, 3}, protocol::kCtapHidCbor);
  stop = true;
  echo.join();

  ASSERT_TRUE(response.ok());
  EXPECT_EQ(*response, (std::vector<uint8_t>{3, 2, 1}));
}

// --- addresses ---

class RefusedHostTest : public ::testing::TestWithParam<std::string> {};

// Any host outside loopback makes Create return nullptr with an error; 8111 is just a port number
// for the call.
TEST_P(RefusedHostTest, OnlyLoopbackIsAccepted) {
  std::string error;
  EXPECT_EQ(UdpPort::Create(GetParam(), 8111, 0, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

INSTANTIATE_TEST_SUITE_P(Hosts, RefusedHostTest,
                         ::testing::Values("192.168.1.10", "10.0.0.1", "8.8.8.8", "128.0.0.1",
                                           "::2", "example.com", "", "127.0.0.1.5"));

// Any address in 127/8 and the name localhost are accepted, and Create succeeds with nothing
// listening on 8111.
TEST(UdpPortAddressTest, LoopbackNamesAreAccepted) {
  for (const std::string host : {"127.0.0.1", "localhost", "127.1.2.3"}) {
    std::string error;
    EXPECT_NE(UdpPort::Create(host, 8111, 0, &error), nullptr) << host << ": " << error;
  }
}

// host and port are only checked when ok is true.
struct EndpointCase {
  std::string text;
  bool ok;
  std::string host;
  uint16_t port;
};

class EndpointTest : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(EndpointTest, ParsesHostAndPort) {
  const EndpointCase& c = GetParam();
  std::string host;
  uint16_t port = 0;
  std::string error;
  ASSERT_EQ(UdpPort::ParseEndpoint(c.text, &host, &port, &error), c.ok) << c.text;
  if (c.ok) {
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  } else {
    EXPECT_FALSE(error.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EndpointTest,
    ::testing::Values(EndpointCase{"8111", true, "127.0.0.1", 8111},
                      EndpointCase{"localhost:9000", true, "localhost", 9000},
                      EndpointCase{"127.0.0.2:1", true, "127.0.0.2", 1},
                      EndpointCase{"[::1]:65535", true, "::1", 65535},
                      EndpointCase{"::1:8111", false, "", 0}, EndpointCase{"0", false, "", 0},
                      EndpointCase{"65536", false, "", 0}, EndpointCase{"port", false, "", 0},
                      EndpointCase{"host:", false, "", 0}, EndpointCase{":8111", false, "", 0},
                      EndpointCase{"[::1]8111", false, "", 0}, EndpointCase{"", false, "", 0}));

}  // namespace
}  // namespace tolvane::transport
