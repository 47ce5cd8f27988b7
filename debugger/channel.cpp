/*
 * Carries bytes between a debugger client and the session, through two supplied functions or a TCP
 * listener. Receive does the listener's accepting as well as its reading, so it has to be called
 * repeatedly for a client to get in. The end of a stream is final, while a lost socket client only
 * makes room for the next one.
 */
#include "debugger/channel.h"

namespace zelk::debugger {
namespace {

constexpr int kChunk = 4096;

class StreamsChannel final : public Channel {
 public:
  explicit StreamsChannel(const Streams& streams) : streams_(streams) {}

  Status Receive(std::string& into, int waitMs) override {
    if (ended_) return kClosed;
    char buffer[kChunk];
    const int n = streams_.read(buffer, sizeof buffer, waitMs, streams_.user);
    if (n < 0) {
      // Latched, so the read function is not called again and Send stays silent after the end.
      ended_ = true;
      return kClosed;
    }
    into.append(buffer, static_cast<std::size_t>(n));
    return kOpen;
  }
  bool Connected() const override { return !ended_; }
  void Send(const std::string& bytes) override {
    if (!ended_) streams_.write(bytes.data(), static_cast<unsigned>(bytes.size()), streams_.user);
  }
  void Drop() override {}

 private:
  Streams streams_;
  bool ended_ = false;
};

class SocketChannel final : public Channel {
 public:
  explicit SocketChannel(platform::SocketHandle listener) : listener_(listener) {}
  ~SocketChannel() override {
    platform::CloseSocket(client_);
    platform::CloseSocket(listener_);
  }

  Status Receive(std::string& into, int waitMs) override {
    if (client_ == platform::kNoSocket) {
      client_ = platform::AcceptClient(listener_, waitMs);
      if (client_ == platform::kNoSocket) return kOpen;
      // The accept may have used up the wait, so the first read only takes what is already there.
      waitMs = 0;
    }
    char buffer[kChunk];
    const int n = platform::ReceiveSome(client_, buffer, sizeof buffer, waitMs);
    if (n < 0) {
      // With the client cleared, the next Receive goes back to accepting.
      Drop();
      return kClientGone;
    }
    into.append(buffer, static_cast<std::size_t>(n));
    return kOpen;
  }
  bool Connected() const override { return client_ != platform::kNoSocket; }
  void Send(const std::string& bytes) override {
    // A failed send drops the client at once: Connected turns false without waiting for a read to
    // fail.
    if (client_ != platform::kNoSocket && !platform::SendAll(client_, bytes.data(), bytes.size())) Drop();
  }
  void Drop() override {
    platform::CloseSocket(client_);
    client_ = platform::kNoSocket;
  }

 private:
  platform::SocketHandle listener_;
  platform::SocketHandle client_ = platform::kNoSocket;
};

}  // namespace

std::unique_ptr<Channel> StreamChannel(const Streams& streams) { return std::make_unique<StreamsChannel>(streams); }

std::unique_ptr<Channel> ListeningChannel(unsigned port, std::string& error) {
  const platform::SocketHandle listener = platform::ListenLocal(port, error);
  if (listener == platform::kNoSocket) return nullptr;
  return std::make_unique<SocketChannel>(listener);
}

}  // namespace zelk::debugger
