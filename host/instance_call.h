#pragma once
// The calls into the extension that are running on behalf of an instance,
// innermost last. A host may destroy an instance inside an event that one
// of our calls on it raised, and frees its record at once: from then on
// that call must not touch the record again.
namespace zelk::host {

struct RunObject;

class InstanceCall {
 public:
  // `owner` is what the call works on beside the record (the instance's
  // state), kept apart since a new record may come at a freed one's address.
  InstanceCall(const RunObject* instance, void* owner) noexcept : link_{instance, owner, innermost_, false} {
    innermost_ = &link_;
  }
  ~InstanceCall() { innermost_ = link_.outer; }
  InstanceCall(const InstanceCall&) = delete;
  InstanceCall& operator=(const InstanceCall&) = delete;

  bool gone() const { return link_.gone; }
  void* owner() const { return link_.owner; }
  // Whether a call further out works on the same owner.
  bool nested() const noexcept { return Running(link_.outer, link_.owner); }

  // Marks every running call on `instance` as gone.
  static void InstanceDestroyed(const RunObject* instance) noexcept {
    for (Link* call = innermost_; call != &none_; call = call->outer)
      if (call->instance == instance) call->gone = true;
  }
  // Whether any running call works on `owner`.
  static bool Running(const void* owner) noexcept { return Running(innermost_, owner); }
  // Whether the innermost call is on `instance` and the instance is gone;
  // gone is rare, so it is tested first.
  static bool Gone(const RunObject* instance) {
    return innermost_->gone && innermost_->instance == instance;
  }

 private:
  struct Link {
    const RunObject* instance;
    void* owner;
    Link* outer;
    bool gone;
  };
  static bool Running(const Link* from, const void* owner) noexcept {
    for (const Link* call = from; call != &none_; call = call->outer)
      if (call->owner == owner) return true;
    return false;
  }

  Link link_;
  // The chain's end, never gone, so that no test needs a null check.
  static inline constinit Link none_{nullptr, nullptr, nullptr, false};
  static inline constinit Link* innermost_ = &none_;  // events run on one thread
};

}  // namespace zelk::host
