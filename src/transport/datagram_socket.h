#pragma once

// The socket calls of the UDP port, the same on POSIX and on Winsock. Addresses are the usual
// sockaddr structures, which both systems share; what differs (the socket type, start-up, close,
// waiting, error text) is here.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tolvane::transport {

#ifdef _WIN32
using SocketId = SOCKET;
#else
using SocketId = int;
#endif

inline constexpr long kSocketRetry = -2;

// A UDP socket of `family`, not inherited by child processes; false with the reason in `error`.
// On Windows the socket library is started first (once per process).
bool OpenDatagramSocket(int family, SocketId* socket, std::string* error);
void CloseSocket(SocketId socket);
// The last socket call's failure, as text.
std::string LastSocketError();
// Waits up to `timeoutMs` for a datagram: 1 when one is there, 0 when none came, -1 on failure.
// An interrupted wait counts as 0 only when its time is up; until then it waits again.
int WaitReadable(SocketId socket, int timeoutMs);
// One datagram into `buffer`: its length (a longer one is cut to `buffer`), kSocketRetry when
// the call was interrupted or there was nothing after all, -1 on failure (on a connected socket,
// nobody listening at the other end).
long ReceiveFrom(SocketId socket, std::span<uint8_t> buffer, sockaddr_storage* source,
                 socklen_t* sourceSize);
// Takes one waiting datagram without blocking; false when none waited.
bool DiscardWaiting(SocketId socket, std::span<uint8_t> scratch);
// Sends one datagram on a connected socket: the bytes sent or -1.
long Send(SocketId socket, std::span<const uint8_t> bytes);

}  // namespace tolvane::transport
