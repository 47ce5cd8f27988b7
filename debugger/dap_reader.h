#pragma once
// The Debug Adapter Protocol's framing: each message a Content-Length
// header, a blank line and that many bytes of JSON. The reader takes bytes
// as they come and gives whole messages; whatever a client sends, it gives
// a message, a malformed one with its reason, or asks for more.
#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace zelk::debugger {

using Json = nlohmann::json;

// A longer message is malformed, and its bytes are skipped unread.
inline constexpr std::size_t kMaxMessageBytes = 16u << 20;
// A header block that has not ended by then is malformed.
inline constexpr std::size_t kMaxHeaderBytes = 4096;

class MessageReader {
 public:
  enum Status { kNeedMore, kMessage, kMalformed };

  void Feed(const char* data, std::size_t size);
  // kMessage with `message` an object; kMalformed with `why`, the bad part
  // dropped, reading going on after it.
  Status Next(Json& message, std::string& why);

 private:
  Status Header(std::size_t& length, std::size_t& size, std::string& why);

  std::string buffer_;
  std::size_t skip_ = 0;  // bytes of a message too long to keep, still to come
};

// The message as it goes on the wire. Lua's strings need not be UTF-8: bytes
// that are not become U+FFFD rather than fail.
std::string Framed(const Json& message);

}  // namespace zelk::debugger
