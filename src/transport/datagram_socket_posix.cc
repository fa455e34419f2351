/*
 * These are the POSIX socket calls for the UDP port: thin wrappers over socket, poll, recvfrom,
 * recv and send. They map errno onto the shared return conventions: kSocketRetry for EINTR or
 * EAGAIN, and -1 for any other failure.
 */
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "transport/datagram_socket.h"

namespace tolvane::transport {

bool OpenDatagramSocket(int family, SocketId* socket, std::string* error) {
  *socket = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (*socket >= 0) return true;
  if (error) *error = "socket: " + LastSocketError();
  return false;
}

void CloseSocket(SocketId socket) {
  ::close(socket);
}

std::string LastSocketError() {
  return std::strerror(errno);
}

int WaitReadable(SocketId socket, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // A negative timeout counts as 0, so the wait polls once and returns.
  const auto deadline = Clock::now() + std::chrono::milliseconds{timeoutMs < 0 ? 0 : timeoutMs};
  for (;;) {
    // The time left is worked out again on each pass, so a poll interrupted by a signal resumes
    // with only what remains before the deadline rather than with the full timeout.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd entry{socket, POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left > 0 ? left : 0));
    if (ready >= 0) return ready > 0 ? 1 : 0;
    if (errno != EINTR) return -1;
  }
}

long ReceiveFrom(SocketId socket, std::span<uint8_t> buffer, sockaddr_storage* source,
                 socklen_t* sourceSize) {
  const ssize_t received = ::recvfrom(socket, buffer.data(), buffer.size(), 0,
                                      reinterpret_cast<sockaddr*>(source), sourceSize);
  if (received >= 0) return static_cast<long>(received);
  return errno == EINTR || errno == EAGAIN ? kSocketRetry : -1;
}

bool DiscardWaiting(SocketId socket, std::span<uint8_t> scratch) {
  // MSG_DONTWAIT makes this one call nonblocking without changing the socket's mode.
  return ::recv(socket, scratch.data(), scratch.size(), MSG_DONTWAIT) >= 0;
}

long Send(SocketId socket, std::span<const uint8_t> bytes) {
  return static_cast<long>(::send(socket, bytes.data(), bytes.size(), 0));
}

}  // namespace tolvane::transport
