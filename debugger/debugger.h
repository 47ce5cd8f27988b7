#pragma once
// A Debug Adapter Protocol debugger of the instances' Lua states: one
// session in the process, one client at a time, started by the runner
// (`zelk-run --dap`) or by the host's "Listen for Debugger" action. Without
// a session nothing here runs: no hook, no socket. Every function lets
// nothing out.
#include <string>

#include <lua.hpp>

#include "debugger/channel.h"

namespace zelk::debugger {

// Whether a session exists: the host's entries test it, and only then answer
// what came while no Lua ran.
inline bool gSessionOpen = false;

// Requests that came while no Lua ran, answered at a call the host makes:
// a handler's looks once every few milliseconds, the frame's every time.
void AnswerWaiting() noexcept;
void AnswerWaitingNow() noexcept;
inline void AnswerWaitingIfOpen() noexcept {
  if (gSessionOpen) [[unlikely]] AnswerWaiting();
}

// A library was opened: the debugger's wrappers of pcall and coroutine go in.
void LibrariesOpened() noexcept;
inline void LibrariesOpenedIfOpen() noexcept {
  if (gSessionOpen) [[unlikely]] LibrariesOpened();
}

// The host's actions. Listening debugs L's state; "" or why it cannot.
std::string Listen(lua_State* L, unsigned port) noexcept;
// Until a client has attached and sent configurationDone, or `seconds`
// passed with nothing to do; false when no client came.
bool WaitForClient(lua_State* L, int seconds) noexcept;

// The runner's session: serves the client until its launch request, whose
// arguments (JSON) it gives; false when the input ended first.
bool OpenForRunner(const Streams& streams, std::string& launchArguments) noexcept;
// Debugs L's state from here, once the client is configured; or, with a
// failure, answers the launch with it and ends.
void AttachRunner(lua_State* L, const char* failure) noexcept;
// A block text of the sheet `path`, whose line 1 stands on the line after `opener`.
void AddBlock(const char* text, const char* path, int opener) noexcept;
// What the run printed (category "stdout") and reported ("stderr").
void Output(const char* category, const char* text, unsigned size) noexcept;
// The run ended with `exitCode`: tells the client and ends the session.
void EndRunner(int exitCode) noexcept;

// A state about to close is debugged no more.
void ForgetState(lua_State* L) noexcept;

}  // namespace zelk::debugger
