// Arbitrary bytes as what a debugger's client sends to the runner's
// debugger: the framing, the JSON and the requests, before the launch,
// while it configures, and while a script stops under it (on a breakpoint,
// a pause, a step or an error). The bytes come in pieces of varying size,
// so that messages split anywhere. Nothing a client sends may end the host.
#include <algorithm>
#include <cstring>

#include "fuzz/harness.h"
#include "tools/dap_mode.h"

using namespace zelk::fuzz;

namespace {

// Lines, a call, a table, an error a pcall catches, one that is reported,
// a coroutine, as the named chunk "f".
constexpr const char* kScript =
    "local t = {1, 2, 3, name = 'x', nested = {4}}\n"
    "local function add(a, b)\n"
    "  local sum = a + b\n"
    "  return sum\n"
    "end\n"
    "local co = coroutine.create(function(n) coroutine.yield(n + 1) return add(n, 2) end)\n"
    "coroutine.resume(co, 1)\n"
    "coroutine.resume(co, 2)\n"
    "pcall(error, 'caught')\n"
    "total = add(t[1], #t)\n"
    "if total > 3 then error('reported') end\n";

struct Feed {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
};

int Read(char* buffer, unsigned size, int, void* user) {
  Feed& feed = *static_cast<Feed*>(user);
  if (feed.at >= feed.size) return -1;
  std::size_t n = std::min<std::size_t>({size, feed.size - feed.at, 1 + feed.at % 97});
  std::memcpy(buffer, feed.data + feed.at, n);
  feed.at += n;
  return static_cast<int>(n);
}

int Write(const char*, unsigned size, void*) { return static_cast<int>(size); }

void Keep(const char* text, unsigned length, void* user) { static_cast<std::string*>(user)->append(text, length); }

template <class F>
F Export(Host& host, const char* name) {
  F f = reinterpret_cast<F>(host.FindSymbol(name));
  if (f == nullptr) Fail(std::string("no export ") + name);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Session& session = Session::Get();
  Host& host = session.host();
  auto open = Export<zelk::run::DebugOpenFn>(host, zelk::run::kDebugOpenExport);
  auto attach = Export<zelk::run::DebugAttachFn>(host, zelk::run::kDebugAttachExport);
  auto end = Export<zelk::run::DebugEndFn>(host, zelk::run::kDebugEndExport);
  Instance& zelk = session.Begin();
  Feed feed{data, size};
  const zelk::run::ZelkStreams streams{Read, Write, &feed};
  std::string launch;
  if (open(&streams, Keep, &launch) != 0) attach(zelk.record(), nullptr);
  zelk.Action(kRunSourceStringNamed, {Text("f"), Text(kScript)});
  end(0);
  session.End();
  return 0;
}
