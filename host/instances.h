#pragma once
// The process-wide registry of live instances: the current one is the one
// that code Lua calls works on, and the one that hears of errors.
#include <vector>

#include "host/run_object.h"

namespace zelk::host {

class Instances {
 public:
  // One registry for the process, in place once the library is loaded.
  static Instances& Get() { return instances_; }

  RunObject* current() const { return current_; }
  const std::vector<RunObject*>& live() const { return live_; }  // in creation order

  // A new instance becomes current.
  void Created(RunObject* instance);
  // A destroyed instance is never current again; the newest one alive is.
  void Destroyed(RunObject* instance);

 private:
  constexpr Instances() = default;

  static Instances instances_;

  RunObject* current_ = nullptr;
  std::vector<RunObject*> live_;
};

}  // namespace zelk::host
