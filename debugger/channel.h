#pragma once
// Where a debugger's bytes come from and go to: a TCP client of the host's
// listener, or the runner's standard input and output handed over as calls.
#include <memory>
#include <string>

#include "platform/tcp_socket.h"

namespace zelk::debugger {

class Channel {
 public:
  enum Status { kOpen, kClientGone, kClosed };
  virtual ~Channel() = default;
  // Appends what arrives within waitMs to `into`. kClientGone once when a
  // client left (a listener waits for the next); kClosed when no client
  // can come any more.
  virtual Status Receive(std::string& into, int waitMs) = 0;
  virtual bool Connected() const = 0;
  virtual void Send(const std::string& bytes) = 0;
  // Lets the client go, as when it disconnected.
  virtual void Drop() = 0;
};

// The runner's side of its standard streams: `read` gives up to `size`
// bytes within waitMs (0 when none came, -1 once the input ended), `write`
// sends them all.
struct Streams {
  int (*read)(char* buffer, unsigned size, int waitMs, void* user);
  int (*write)(const char* data, unsigned size, void* user);
  void* user;
};

std::unique_ptr<Channel> StreamChannel(const Streams& streams);
// Listens on 127.0.0.1:port; null, with `error`, when it cannot.
std::unique_ptr<Channel> ListeningChannel(unsigned port, std::string& error);

}  // namespace zelk::debugger
