/*
 * Runs a loopback listener and its client over POSIX sockets. AcceptClient and ReceiveSome first
 * wait in poll and touch the socket only once it reports something, so a silent peer does not
 * block them. ListenLocal's descriptor feeds AcceptClient, and both kinds are released through
 * CloseSocket.
 */
#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zelk::platform {
namespace {

// poll also counts a hang-up or socket error as ready, so the recv that follows can report it as
// -1.
bool Ready(int fd, int waitMs) {
  pollfd p{fd, POLLIN, 0};
  int n;
  do n = poll(&p, 1, waitMs); while (n < 0 && errno == EINTR);
  return n > 0;
}

}  // namespace

SocketHandle ListenLocal(unsigned port, std::string& error) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return kNoSocket;
  }
  int on = 1;
  // Lets bind succeed while connections from an earlier listener on this port still linger in
  // TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0) {
    error = std::strerror(errno);
    close(fd);
    return kNoSocket;
  }
  return fd;
}

SocketHandle AcceptClient(SocketHandle listener, int waitMs) {
  if (listener == kNoSocket || !Ready(static_cast<int>(listener), waitMs)) return kNoSocket;
  int fd = accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
  return fd < 0 ? kNoSocket : fd;
}

int ReceiveSome(SocketHandle socket, char* buffer, int size, int waitMs) {
  if (!Ready(static_cast<int>(socket), waitMs)) return 0;
  ssize_t n;
  do n = recv(static_cast<int>(socket), buffer, static_cast<std::size_t>(size), 0); while (n < 0 && errno == EINTR);
  return n > 0 ? static_cast<int>(n) : -1;
}

bool SendAll(SocketHandle socket, const char* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a lost peer into an error return; a SIGPIPE would by default end the
    // process.
    ssize_t n = send(static_cast<int>(socket), data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void CloseSocket(SocketHandle socket) {
  if (socket != kNoSocket) close(static_cast<int>(socket));
}

}  // namespace zelk::platform
