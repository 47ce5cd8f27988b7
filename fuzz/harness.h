#pragma once
// What every fuzz target shares: one headless host for the process, a fresh
// instance of the real extension for each input, and the checks made after
// each input. A failed check aborts, which libFuzzer reports as a crash.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <lua.hpp>

#include "headless/host.h"
#include "headless/probe_exports.h"
#include "tests/ace_codes.h"

namespace zelk::fuzz {

using namespace zelk::headless;
using namespace zelk::codes;

// Fails the input with a message.
[[noreturn]] void Fail(const std::string& what);

// Reads bytes off the input; past its end every read gives zeros.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return next_ >= size_; }
  std::uint8_t Byte();
  std::uint16_t Int16();
  Word Int32();
  std::string Text(std::size_t maxLength);
  // The bytes not read yet, in the input itself.
  std::string_view Rest();

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;
};

// The extension's own Lua, as its library exports it to the fuzz build: a
// second copy of Lua in the harness would compare the state's objects with
// its own static ones (the empty node, the nil object) and break it.
struct LuaApi {
  int (*gettop)(lua_State*);
  void (*settop)(lua_State*, int);
  lua_Alloc (*getallocf)(lua_State*, void**);
  void (*setallocf)(lua_State*, lua_Alloc, void*);
  int (*sethook)(lua_State*, lua_Hook, int, int);
  int (*error)(lua_State*, const char*, ...);
  int (*checkstack)(lua_State*, int);
  int (*type)(lua_State*, int);
  const char* (*tolstring)(lua_State*, int, std::size_t*);
  lua_Number (*tonumber)(lua_State*, int);
  lua_CFunction (*tocfunction)(lua_State*, int);
  void (*pushvalue)(lua_State*, int);
  void (*pushnil)(lua_State*);
  void (*pushboolean)(lua_State*, int);
  void (*replace)(lua_State*, int);
  void (*pushlstring)(lua_State*, const char*, std::size_t);
  void (*pushcclosure)(lua_State*, lua_CFunction, int);
  void (*insert)(lua_State*, int);
  void (*pushstring)(lua_State*, const char*);
  void (*rawget)(lua_State*, int);
  void (*rawset)(lua_State*, int);
  void (*call)(lua_State*, int, int);
  int (*pcall)(lua_State*, int, int, int);
  int (*loadbuffer)(lua_State*, const char*, std::size_t, const char*);
  int (*dump)(lua_State*, lua_Writer, void*);
};

class Session {
 public:
  // Objects of the frame that every input finds, at the same addresses.
  static constexpr std::size_t kObjectCount = 4;

  static Session& Get();

  Host& host() { return *host_; }
  const LuaApi& lua() const { return lua_; }
  // A fresh instance with the base, table, string, math and bit libraries,
  // nothing that reaches files, processes or standard input, and a host
  // function "hostf" that answers with its parameter count; and the frame's
  // objects, all live.
  Instance& Begin();
  // Arms the extension's allocator to refuse the k-th growth from here (0:
  // none), for the input's own work; End disarms it.
  void Arm(std::uint16_t k);
  // Destroys the instance, unless an event did, and checks that the host saw
  // no fault and has its own precision back. The objects are destroyed too,
  // and made again at the next Begin in the same records, and the text
  // buffers the extension asked for are freed: nothing an input made
  // outlives it, so the leak check stays on for every input and finds no
  // growth to look into.
  void End();

  // Object i of the frame, null once destroyed in this input.
  ObjectRecord* object(std::size_t i) { return objects_[i % kObjectCount]; }
  void DestroyObject(std::size_t i);

  Instance& zelk() { return *instance_; }
  // Whether the instance is still there: an event of its own may destroy it.
  bool live() const { return instance_ != nullptr; }
  void DestroyInstance();
  // The instance's Lua state, where the instance record keeps it: for the
  // checks and the budgets only, never to drive the extension.
  lua_State* L();
  int StackHeight();

  // What opening a library puts back: the base library's files, output and
  // protected calls, the string library's unguarded functions.
  enum SandboxPart : unsigned { kBaseGlobals = 1, kStringGuards = 2, kWholeSandbox = kBaseGlobals | kStringGuards };
  // Takes away files and output and guards the string functions again, as
  // Begin does, for the parts given and any still pending.
  void Sandbox(unsigned parts = kWholeSandbox);
  bool sandboxPending() const { return sandboxPending_ != 0; }
  // Sets the global `name` to the bytes given, zeros and all, which no host
  // text carries.
  void SetBytes(const char* name, const std::uint8_t* data, std::size_t size);
  // Runs the harness's own chunk, which sets up what an input works on,
  // compiled once per run: the input's budget pays nothing for it.
  void RunChunk(const char* source);

  // Runs an action, expression or host step and checks that the Lua stack
  // is as high after it as before, events and all, unless the instance went.
  template <class Fn>
  void KeepingStack(const char* what, Fn fn);

 private:
  Session();

  std::uint32_t fuzzerWord_;  // the control word libFuzzer runs at
  Host* host_;
  LuaApi lua_;
  FailAllocationFn failAllocation_ = nullptr;
  Instance* instance_ = nullptr;
  ObjectRecord* objects_[kObjectCount] = {};
  std::size_t objectsMade_ = 0;
  std::uint32_t controlWord_ = 0;
  std::size_t faults_ = 0;
  unsigned sandboxPending_ = 0;  // the parts a step left no room for
  std::map<const char*, std::string> compiled_;  // by the chunk's source
};

template <class Fn>
void Session::KeepingStack(const char* what, Fn fn) {
  int before = StackHeight();
  fn();
  if (live() && StackHeight() != before)
    Fail(std::string(what) + " left the Lua stack at " + std::to_string(StackHeight()) + " from " +
         std::to_string(before));
}

// The k of the armed allocator in a text input: the two bytes after its
// first zero byte, which no host text reaches; 0 when there are none.
std::uint16_t ArmingAfterText(const std::uint8_t* data, std::size_t size);

}  // namespace zelk::fuzz
