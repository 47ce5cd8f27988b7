/*
 * Cuts a stream of bytes into JSON messages and frames outgoing ones. Feed appends to one buffer;
 * Next has Header find the length, then parses the body once all of it is there. While bytes are
 * still lacking the buffer is left as it is, so Next can simply be repeated after the next Feed.
 * Several messages may wait in the buffer, and each call gives one at most.
 */
#include "debugger/dap_reader.h"

#include <algorithm>
#include <cctype>

namespace zelk::debugger {
namespace {

constexpr std::string_view kLengthName = "Content-Length";

bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values, which a plain char above 127 may be.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Where the line's last "Content-Length", in any case, starts.
std::size_t LastName(std::string_view line) {
  // Here `at` is the end of the candidate, moving left from the line's end; it stops at the name's
  // length, so the subtraction cannot wrap.
  for (std::size_t at = line.size(); at >= kLengthName.size(); --at)
    if (SameWord(line.substr(at - kLengthName.size(), kLengthName.size()), kLengthName)) return at - kLengthName.size();
  return std::string_view::npos;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Digits only, and no more than fit: anything else is no length.
bool ReadLength(std::string_view text, std::size_t& length) {
  // Nine digits give at most 999999999, which fits even a 32-bit size.
  if (text.empty() || text.size() > 9) return false;
  length = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    length = length * 10 + static_cast<std::size_t>(c - '0');
  }
  return true;
}

}  // namespace

void MessageReader::Feed(const char* data, std::size_t size) {
  // The rest of an oversized message is thrown away before anything reaches the buffer.
  std::size_t skipped = std::min(skip_, size);
  skip_ -= skipped;
  buffer_.append(data + skipped, size - skipped);
}

// The header block: its Content-Length in `length`, its own size in
// `size`. A malformed one is dropped.
MessageReader::Status MessageReader::Header(std::size_t& length, std::size_t& size, std::string& why) {
  const std::size_t end = buffer_.find("\r\n\r\n");
  if (end == std::string::npos) {
    if (buffer_.size() <= kMaxHeaderBytes) return kNeedMore;
    buffer_.clear();
    why = "a header longer than " + std::to_string(kMaxHeaderBytes) + " bytes";
    return kMalformed;
  }
  std::string_view headers(buffer_.data(), end);
  bool found = false;
  while (!headers.empty()) {
    const std::size_t eol = std::min(headers.find("\r\n"), headers.size());
    const std::string_view line = headers.substr(0, eol);
    headers.remove_prefix(std::min(eol + 2, headers.size()));
    // The name may end a line of garbage that came before: reading takes up
    // again at the next message.
    const std::size_t name = LastName(line);
    if (name == std::string_view::npos) continue;
    const std::string_view rest = Trimmed(line.substr(name + kLengthName.size()));
    if (rest.empty() || rest.front() != ':') continue;
    // A later Content-Length line replaces an earlier one, even when its own value is unreadable.
    found = ReadLength(Trimmed(rest.substr(1)), length);
  }
  size = end + 4;
  if (!found) {
    buffer_.erase(0, size);
    why = "no Content-Length header";
    return kMalformed;
  }
  return kMessage;
}

MessageReader::Status MessageReader::Next(Json& message, std::string& why) {
  std::size_t length = 0, size = 0;
  const Status header = Header(length, size, why);
  if (header != kMessage) return header;
  if (length > kMaxMessageBytes) {
    buffer_.erase(0, size);
    const std::size_t here = std::min(length, buffer_.size());
    buffer_.erase(0, here);
    // With a length of 20000000 and 5000 body bytes buffered, those 5000 go now and Feed discards
    // the next 19995000.
    skip_ = length - here;
    why = "a message of " + std::to_string(length) + " bytes, more than " + std::to_string(kMaxMessageBytes);
    return kMalformed;
  }
  // The header stays buffered and is read again on the next call.
  if (buffer_.size() - size < length) return kNeedMore;
  const auto body = buffer_.begin() + static_cast<std::ptrdiff_t>(size);
  message = Json::parse(body, body + static_cast<std::ptrdiff_t>(length), nullptr, false);
  // Erased before the body is judged, so a bad one cannot be met again.
  buffer_.erase(0, size + length);
  if (message.is_discarded()) {
    why = "a body that is not JSON";
    return kMalformed;
  }
  if (!message.is_object()) {
    why = "a body that is not a JSON object";
    return kMalformed;
  }
  return kMessage;
}

std::string Framed(const Json& message) {
  const std::string body = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  // The size is taken from the dumped text, after any replacement has changed its byte count.
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace zelk::debugger
