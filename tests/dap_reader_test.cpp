// The debugger's framing: whole messages out of bytes however they come,
// and a malformed part dropped with its reason, reading going on after it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debugger/dap_reader.h"

namespace {

using zelk::debugger::Json;
using zelk::debugger::MessageReader;

std::string Framed(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// What the reader gives for `bytes` fed `piece` bytes at a time: each
// message's command, or "!" and the reason for a malformed part.
std::vector<std::string> Read(const std::string& bytes, std::size_t piece) {
  MessageReader reader;
  std::vector<std::string> out;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    reader.Feed(bytes.data() + at, std::min(piece, bytes.size() - at));
    for (;;) {
      Json message;
      std::string why;
      const MessageReader::Status status = reader.Next(message, why);
      if (status == MessageReader::kNeedMore) break;
      out.push_back(status == MessageReader::kMessage ? message.value("command", "?") : "!" + why);
    }
  }
  return out;
}

TEST(DapReaderTest, MessagesComeWholeHoweverTheBytesArrive) {
  const std::string two = Framed(R"({"command":"initialize"})") + Framed(R"({"command":"launch"})");
  for (std::size_t piece : {1u, 2u, 7u, 1000u}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(Read(two, piece), (std::vector<std::string>{"initialize", "launch"}));
  }
}

TEST(DapReaderTest, AMalformedPartIsDroppedAndReadingGoesOn) {
  const std::string next = Framed(R"({"command":"threads"})");
  struct Case {
    const char* what;
    std::string bytes;
    std::string why;
  };
  const Case cases[] = {
      {"no length", "X-Other: 1\r\n\r\n", "!no Content-Length header"},
      {"a length that is no number", "Content-Length: 1e3\r\n\r\n", "!no Content-Length header"},
      {"not JSON", Framed("not json"), "!a body that is not JSON"},
      {"not an object", Framed("[1, 2]"), "!a body that is not a JSON object"},
      {"too long", "Content-Length: 17000000\r\n\r\n" + std::string(17000000, 'x'),
       "!a message of 17000000 bytes, more than 16777216"},
      {"a header that never ends", std::string(5000, 'h'), "!a header longer than 4096 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> read = Read(c.bytes + next, 64);
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.front(), c.why);
    EXPECT_EQ(read.back(), "threads");
  }
}

TEST(DapReaderTest, TheLengthHeaderIsFoundAmongOthersInAnyCase) {
  const std::string body = R"({"command":"next"})";
  const std::string bytes = "Content-Type: application/json\r\ncontent-length:  " + std::to_string(body.size()) +
                            "\r\n\r\n" + body;
  EXPECT_EQ(Read(bytes, 5), (std::vector<std::string>{"next"}));
}

// What goes out is JSON even when Lua's bytes are not UTF-8.
TEST(DapReaderTest, BytesThatAreNotUtf8GoOutReplaced) {
  const std::string out = zelk::debugger::Framed(Json{{"output", std::string("a\xff" "b")}});
  EXPECT_EQ(out, Framed("{\"output\":\"a\xef\xbf\xbd" "b\"}"));
}

}  // namespace
