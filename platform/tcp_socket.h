#pragma once
// A TCP server on 127.0.0.1 only, for a debugger: one listener, one client
// at a time, every wait bounded. On Windows, Winsock is loaded when the
// first listener opens, so a library that never listens imports nothing.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zelk::platform {

using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

// Listens on 127.0.0.1:port; kNoSocket, with `error` said, on failure.
SocketHandle ListenLocal(unsigned port, std::string& error);
// A client that comes within waitMs, or kNoSocket.
SocketHandle AcceptClient(SocketHandle listener, int waitMs);
// Waits up to waitMs for bytes: how many were read, 0 when none came,
// -1 when the peer closed or the socket failed.
int ReceiveSome(SocketHandle socket, char* buffer, int size, int waitMs);
// False when the peer is gone.
bool SendAll(SocketHandle socket, const char* data, std::size_t size);
void CloseSocket(SocketHandle socket);

}  // namespace zelk::platform
