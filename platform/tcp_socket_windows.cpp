/*
 * Serves one loopback listener and its client through Winsock routines looked up at run time and
 * kept in one table. Every public function starts with Load, which fills the table on first use
 * and gives null if Winsock is not usable. Accepting and receiving wait in select first, while
 * SendAll calls send directly.
 */
#include "platform/tcp_socket.h"

#include <winsock2.h>
#include <windows.h>

namespace zelk::platform {
namespace {

// Winsock's routines, found by name once the library is loaded.
struct Winsock {
  int(WSAAPI* startup)(WORD, LPWSADATA);
  SOCKET(WSAAPI* socket)(int, int, int);
  int(WSAAPI* setsockopt)(SOCKET, int, int, const char*, int);
  int(WSAAPI* bind)(SOCKET, const sockaddr*, int);
  int(WSAAPI* listen)(SOCKET, int);
  SOCKET(WSAAPI* accept)(SOCKET, sockaddr*, int*);
  int(WSAAPI* select)(int, fd_set*, fd_set*, fd_set*, const timeval*);
  int(WSAAPI* recv)(SOCKET, char*, int, int);
  int(WSAAPI* send)(SOCKET, const char*, int, int);
  int(WSAAPI* closesocket)(SOCKET);
  int(WSAAPI* lastError)();
  // True only once every routine was found and startup succeeded; until then Load gives out no
  // table.
  bool ready = false;
};

// F comes from the field passed in, so the field's declared type sets how the found address is
// called.
template <class F>
bool Find(HMODULE module, const char* name, F& routine) {
  routine = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return routine != nullptr;
}

Winsock* Load() {
  static Winsock w;
  static bool tried = false;
  // A failed first attempt is remembered as well, so later calls return null without loading
  // again.
  if (tried) return w.ready ? &w : nullptr;
  tried = true;
  HMODULE module = LoadLibraryA("ws2_32.dll");
  if (module == nullptr) return nullptr;
  WSADATA data;
  // The chain stops at the first missing name, so startup, placed last, runs only when all the
  // pointers are set.
  w.ready = Find(module, "WSAStartup", w.startup) && Find(module, "socket", w.socket) &&
            Find(module, "setsockopt", w.setsockopt) && Find(module, "bind", w.bind) &&
            Find(module, "listen", w.listen) && Find(module, "accept", w.accept) &&
            Find(module, "select", w.select) && Find(module, "recv", w.recv) && Find(module, "send", w.send) &&
            Find(module, "closesocket", w.closesocket) && Find(module, "WSAGetLastError", w.lastError) &&
            w.startup(MAKEWORD(2, 2), &data) == 0;
  return w.ready ? &w : nullptr;
}

bool Ready(Winsock& w, SOCKET s, int waitMs) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  // 1500 ms becomes 1 s and 500000 microseconds.
  timeval wait{waitMs / 1000, (waitMs % 1000) * 1000};
  return w.select(0, &set, nullptr, nullptr, &wait) > 0;
}

// Swaps the two low bytes: 8080 is 0x1F90 and becomes 0x901F. Calling htons itself would import
// Winsock at link time.
std::uint16_t NetworkOrder(unsigned port) {
  return static_cast<std::uint16_t>(((port & 0xFF) << 8) | ((port >> 8) & 0xFF));
}

}  // namespace

SocketHandle ListenLocal(unsigned port, std::string& error) {
  Winsock* w = Load();
  if (w == nullptr) {
    error = "Winsock cannot be loaded";
    return kNoSocket;
  }
  SOCKET s = w->socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    error = "no socket (Winsock error " + std::to_string(w->lastError()) + ")";
    return kNoSocket;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = NetworkOrder(port);
  address.sin_addr.s_addr = 0x0100007F;  // 127.0.0.1, in network order
  if (w->bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || w->listen(s, 1) != 0) {
    // Read before closesocket, which may replace the last error.
    error = "Winsock error " + std::to_string(w->lastError());
    w->closesocket(s);
    return kNoSocket;
  }
  return static_cast<SocketHandle>(s);
}

SocketHandle AcceptClient(SocketHandle listener, int waitMs) {
  Winsock* w = Load();
  if (w == nullptr || listener == kNoSocket || !Ready(*w, static_cast<SOCKET>(listener), waitMs)) return kNoSocket;
  SOCKET s = w->accept(static_cast<SOCKET>(listener), nullptr, nullptr);
  return s == INVALID_SOCKET ? kNoSocket : static_cast<SocketHandle>(s);
}

int ReceiveSome(SocketHandle socket, char* buffer, int size, int waitMs) {
  Winsock* w = Load();
  if (w == nullptr) return -1;
  if (!Ready(*w, static_cast<SOCKET>(socket), waitMs)) return 0;
  int n = w->recv(static_cast<SOCKET>(socket), buffer, size, 0);
  // recv returns 0 when the peer has closed, but 0 here already means that nothing came, so it
  // becomes -1.
  return n > 0 ? n : -1;
}

bool SendAll(SocketHandle socket, const char* data, std::size_t size) {
  Winsock* w = Load();
  if (w == nullptr) return false;
  while (size > 0) {
    int n = w->send(static_cast<SOCKET>(socket), data, static_cast<int>(size), 0);
    if (n <= 0) return false;
    // send may take only part of the data; the rest goes out on the next pass.
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void CloseSocket(SocketHandle socket) {
  Winsock* w = Load();
  if (w != nullptr && socket != kNoSocket) w->closesocket(static_cast<SOCKET>(socket));
}

}  // namespace zelk::platform
