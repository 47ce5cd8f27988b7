#pragma once
// The entries into the extension that are running on behalf of an instance,
// innermost last. A host may destroy an instance inside an event that one
// of our entries on it raised, and frees its record at once: from then on
// that entry must not touch the record again.
namespace zelk::host {

struct RunObject;

class InstanceEntry {
 public:
  // `context` is what the entry works on beside the record (the instance's
  // script context), kept apart since a new record may come at a freed
  // one's address.
  InstanceEntry(const RunObject* instance, void* context) noexcept : link_{instance, context, innermost_, false} {
    innermost_ = &link_;
  }
  ~InstanceEntry() { innermost_ = link_.outer; }
  InstanceEntry(const InstanceEntry&) = delete;
  InstanceEntry& operator=(const InstanceEntry&) = delete;

  bool gone() const { return link_.gone; }
  void* context() const { return link_.context; }
  // Whether an entry further out works on the same context.
  bool nested() const noexcept { return Running(link_.outer, link_.context); }

  // Marks every running entry on `instance` as gone.
  static void InstanceDestroyed(const RunObject* instance) noexcept {
    for (Link* entry = innermost_; entry != &none_; entry = entry->outer)
      if (entry->instance == instance) entry->gone = true;
  }
  // Whether any running entry works on `context`.
  static bool Running(const void* context) noexcept { return Running(innermost_, context); }
  // Whether the innermost entry is on `instance` and the instance is gone;
  // gone is rare, so it is tested first.
  static bool Gone(const RunObject* instance) {
    return innermost_->gone && innermost_->instance == instance;
  }

 private:
  struct Link {
    const RunObject* instance;
    void* context;
    Link* outer;
    bool gone;
  };
  static bool Running(const Link* from, const void* context) noexcept {
    for (const Link* entry = from; entry != &none_; entry = entry->outer)
      if (entry->context == context) return true;
    return false;
  }

  Link link_;
  // The chain's end, never gone, so that no test needs a null check.
  static inline constinit Link none_{nullptr, nullptr, nullptr, false};
  static inline constinit Link* innermost_ = &none_;  // events run on one thread
};

}  // namespace zelk::host
