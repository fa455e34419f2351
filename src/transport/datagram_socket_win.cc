#include <climits>
#include <mutex>

#include "base/text.h"
#include "transport/datagram_socket.h"

namespace tolvane::transport {

namespace {

// Winsock must be started before the first socket; it stays started for the life of the
// process, which is what WSAStartup's reference count would give us anyway.
bool StartWinsock(std::string* error) {
  static int started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (started == 0) return true;
  if (error) *error = base::Format("the socket library did not start (%d)", started);
  return false;
}

int Clamp(size_t size) {
  return static_cast<int>(size > INT_MAX ? INT_MAX : size);
}

}  // namespace

bool OpenDatagramSocket(int family, SocketId* socket, std::string* error) {
  if (!StartWinsock(error)) return false;
  *socket = WSASocketW(family, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (*socket != INVALID_SOCKET) return true;
  if (error) *error = "socket: " + LastSocketError();
  return false;
}

void CloseSocket(SocketId socket) {
  ::closesocket(socket);
}

std::string LastSocketError() {
  const int code = WSAGetLastError();
  switch (code) {
    case WSAECONNRESET:
    case WSAECONNREFUSED: return "Connection refused";
    case WSAEADDRINUSE: return "Address already in use";
    case WSAEACCES: return "Permission denied";
    case WSAEADDRNOTAVAIL: return "Cannot assign requested address";
    default: return base::Format("Winsock error %d", code);
  }
}

int WaitReadable(SocketId socket, int timeoutMs) {
  // select on one socket: Winsock has no EINTR to resume from.
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket, &readable);
  const int ms = timeoutMs < 0 ? 0 : timeoutMs;
  timeval timeout{ms / 1000, (ms % 1000) * 1000};
  const int ready = ::select(0, &readable, nullptr, nullptr, &timeout);
  if (ready == SOCKET_ERROR) return -1;
  return ready > 0 ? 1 : 0;
}

long ReceiveFrom(SocketId socket, std::span<uint8_t> buffer, sockaddr_storage* source,
                 socklen_t* sourceSize) {
  const int received =
      ::recvfrom(socket, reinterpret_cast<char*>(buffer.data()), Clamp(buffer.size()), 0,
                 reinterpret_cast<sockaddr*>(source), sourceSize);
  if (received != SOCKET_ERROR) return received;
  // A datagram longer than the buffer is cut and reported as WSAEMSGSIZE, where POSIX just
  // truncates: the caller sees the full buffer and drops it as too long either way.
  const int code = WSAGetLastError();
  if (code == WSAEMSGSIZE) return static_cast<long>(buffer.size());
  return code == WSAEINTR || code == WSAEWOULDBLOCK ? kSocketRetry : -1;
}

bool DiscardWaiting(SocketId socket, std::span<uint8_t> scratch) {
  if (WaitReadable(socket, 0) != 1) return false;
  const int received =
      ::recv(socket, reinterpret_cast<char*>(scratch.data()), Clamp(scratch.size()), 0);
  return received != SOCKET_ERROR || WSAGetLastError() == WSAEMSGSIZE;
}

long Send(SocketId socket, std::span<const uint8_t> bytes) {
  const int sent =
      ::send(socket, reinterpret_cast<const char*>(bytes.data()), Clamp(bytes.size()), 0);
  return sent == SOCKET_ERROR ? -1 : sent;
}

}  // namespace tolvane::transport
