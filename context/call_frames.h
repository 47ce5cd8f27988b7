#pragma once
// The frames through which events and Lua trade parameters and results.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "context/script_value.h"
#include "lua/lua_arguments.h"

namespace zelk {

struct CallFrame {
  ValueList queuedParameters;
  ValueList callResults;
  ValueList hostParameters;
  ValueList hostReturns;
  std::string functionName;
  bool hostCallRunning = false;  // a DoCall at this level has raised its event
};

// The frames in use, bottom first. A frame that is popped stays behind,
// emptied, for the next push: its lists keep their room, so that a call at
// a level reached before allocates nothing.
class FrameStack {
 public:
  CallFrame& back() { return *top_; }
  const CallFrame& back() const { return *top_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Whether push() takes a frame left behind, allocating nothing.
  bool PushesInPlace() const { return size_ < items_.size(); }
  void push() {
    if (size_ == items_.size()) items_.emplace_back();
    top_ = &items_[size_++];
  }
  void pop() noexcept {
    CallFrame& top = back();
    top.queuedParameters.Clear();
    top.callResults.Clear();
    top.hostParameters.Clear();
    top.hostReturns.Clear();
    top.functionName.clear();
    top.hostCallRunning = false;
    --size_;
    top_ = size_ != 0 ? &items_[size_ - 1] : nullptr;
  }

 private:
  std::vector<CallFrame> items_;
  std::size_t size_ = 0;
  CallFrame* top_ = nullptr;  // the top is read far more often than it moves
};

// Every accessor works on the top frame as it is at the moment of the call:
// events raised on the way may push and pop frames, and the frames may move.
class CallFrames {
 public:
  // Stores the state and pushes the base frame, which is never popped.
  void Setup(lua_State* state);

  // The queue and results of "Call Function" (calls/call_function.h), at
  // the level of the top frame.
  // Inline, so that a number or a truth goes into the queue with no value
  // of its own made and dropped first.
  void PushParameter(ScriptValue&& value) {
    if (!stack_.empty()) stack_.back().queuedParameters.Append(std::move(value));
  }
  std::uint32_t GetCallResultCount() const;
  // The references stay valid until the frames change.
  const ScriptValue& GetCallResult(std::int32_t index) {
    if (stack_.empty() || !IsOneBasedIndex(index, stack_.back().callResults.Size())) [[unlikely]]
      return RefuseCallResult();
    return stack_.back().callResults.At(static_cast<std::uint32_t>(index) - 1u);
  }

  // The host call in progress at the top frame's level.
  const std::string& GetFunctionName();
  const ScriptValue& GetHostParameter(std::int32_t index);
  std::int32_t GetHostParameterCount();
  // Inline, as PushParameter is; only the refusal is out of line.
  void PushReturnValue(ScriptValue&& value) {
    if (!HasCallFrame()) [[unlikely]] {
      RefuseReturnValue();
      return;
    }
    stack_.back().hostReturns.Append(std::move(value));
  }

  // More than the base frame: a "Call Function" is running Lua.
  bool HasCallFrame() const { return stack_.size() > 1; }

  // The frame of the level in progress, and how many are in use.
  CallFrame& Top() { return stack_.back(); }
  const CallFrame& Top() const { return stack_.back(); }
  std::size_t FrameCount() const { return stack_.size(); }
  lua_State* state() const { return L_; }

  // A fresh, empty frame on top, and its removal.
  void PushFrame() { stack_.push(); }
  bool PushesFrameInPlace() const { return stack_.PushesInPlace(); }
  void PopFrame() noexcept { stack_.pop(); }


 private:
  static void RefuseReturnValue();
  const ScriptValue& RefuseCallResult();

  lua_State* L_ = nullptr;
  FrameStack stack_;
  ScriptValue defaultValue_;  // what a failed read answers
  std::string emptyName_;
};

// A fresh frame on top once opened, taken off when closed or gone: the
// frame of a call that Lua code and the events it raises work on.
class OwnFrame {
 public:
  explicit OwnFrame(CallFrames& frames) : frames_(frames) {}
  ~OwnFrame() { Close(); }
  OwnFrame(const OwnFrame&) = delete;
  OwnFrame& operator=(const OwnFrame&) = delete;

  void Open() {
    frames_.PushFrame();
    open_ = true;
  }
  void Close() noexcept {
    if (open_) frames_.PopFrame();
    open_ = false;
  }

 private:
  CallFrames& frames_;
  bool open_ = false;
};

}  // namespace zelk
