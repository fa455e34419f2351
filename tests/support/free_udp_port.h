#pragma once

#include <cstdint>

#include "transport/datagram_socket.h"

namespace tolvane::test_support {

// A loopback UDP port with nothing behind it: taken from the system and given back at once;
// 0 when the system gave none.
inline uint16_t FreeUdpPort() {
  transport::SocketId socket{};
  if (!transport::OpenDatagramSocket(AF_INET, &socket, nullptr)) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  uint16_t port = 0;
  if (::bind(socket, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  transport::CloseSocket(socket);
  return port;
}

}  // namespace tolvane::test_support
