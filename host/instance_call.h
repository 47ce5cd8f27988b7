#pragma once
// The calls into the extension that are running on behalf of an instance,
// innermost last. A host may destroy an instance inside an event that one
// of our calls on it raised, and frees its record at once: from then on
// that call must not touch the record again.
namespace zelk::host {

struct RunObject;

class InstanceCall {
 public:
  explicit InstanceCall(const RunObject* instance) noexcept : instance_(instance), outer_(innermost_) {
    innermost_ = this;
  }
  ~InstanceCall() { innermost_ = outer_; }
  InstanceCall(const InstanceCall&) = delete;
  InstanceCall& operator=(const InstanceCall&) = delete;

  bool gone() const { return gone_; }

  // Marks every running call on `instance` as gone.
  static void InstanceDestroyed(const RunObject* instance) noexcept {
    for (InstanceCall* call = innermost_; call != nullptr; call = call->outer_)
      if (call->instance_ == instance) call->gone_ = true;
  }
  // Whether the innermost call is on `instance` and the instance is gone.
  static bool Gone(const RunObject* instance) {
    return innermost_ != nullptr && innermost_->instance_ == instance && innermost_->gone_;
  }

 private:
  const RunObject* instance_;
  InstanceCall* outer_;
  bool gone_ = false;
  static inline InstanceCall* innermost_ = nullptr;  // events run on one thread
};

}  // namespace zelk::host
