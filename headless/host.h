#pragma once
// A stand-in for the MMF run-time. It loads the extension and drives it only
// through its exports, its run-info block and its jump tables, as the host does.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace zelk::headless {

using Word = std::int32_t;

// A parameter as an event gives it; the extension fetches it by type.
struct Param {
  std::variant<Word, float, std::string, void*> value;
};
Param Int(Word value);
Param Float(float value);
Param Text(std::string value);
Param Object(void* record);

struct Result {
  enum Kind { kInteger, kFloat, kText } kind = kInteger;
  Word integer = 0;
  float number = 0;
  std::string text;
};

enum class Precision { k24, k53, k64 };

// What the extension's GetRunObjectInfos handed over.
struct RunInfo {
  const void* const* conditions = nullptr;
  const void* const* actions = nullptr;
  const void* const* expressions = nullptr;
  std::uint16_t conditionCount = 0, actionCount = 0, expressionCount = 0;
  std::uint16_t editDataSize = 0;
  std::uint32_t objectFlags = 0;
  std::uint8_t priority = 0;
  std::uint8_t untouched = 0;
  std::uint16_t reserved = 0;
  char identifier[4] = {};
  std::uint16_t version = 0;
  Word returned = 0;
};

class Host;

class Instance {
 public:
  using Body = std::function<void()>;

  Instance(Host& host, std::size_t size);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  void* record() { return record_; }
  Host& host() { return host_; }

  // An event: when `code` is raised and the condition with `params` holds, run `body`.
  void OnEvent(Word code, std::vector<Param> params, Body body);
  void OnEvent(Word code, Body body) { OnEvent(code, {}, std::move(body)); }

  void Action(Word code, std::vector<Param> params = {});
  bool Condition(Word code, std::vector<Param> params = {});
  Result Expression(Word code, std::vector<Param> params = {});
  Word IntegerExpression(Word code, std::vector<Param> params = {});
  float FloatExpression(Word code, std::vector<Param> params = {});
  std::string TextExpression(Word code, std::vector<Param> params = {});

  int raised(Word code) const;  // how often the extension raised this condition
  std::uint16_t flags() const;

  // Host routines, called by the extension through the run header.
  Word Raise(Word code);
  char* NewTextBuffer(Word size);
  Word NextParam(Word type);
  Word ExpressionParam(Word type, Word word, bool first);

 private:
  struct Event {
    Word code;
    std::vector<Param> params;
    Body body;
  };
  struct Feed {
    const std::vector<Param>* params;
    std::size_t next;
    Word word;  // what the expression must hand back with each fetch
  };

  Word FeedParam(Feed& feed, Word type, bool expression);
  void ClearFlags();
  Result Decode(Word value);
  void FreeBuffer(const char* buffer);

  Host& host_;
  void* record_;
  std::vector<Event> events_;
  std::vector<Feed> feeds_;  // a stack: calls nest through raised events
  std::vector<std::pair<Word, int>> raisedCounts_;
  std::vector<std::unique_ptr<char[]>> buffers_;
};

class Host {
 public:
  explicit Host(std::string libraryPath = DefaultLibraryPath(), Precision precision = Precision::k24);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  static std::string DefaultLibraryPath();

  // An export by name, as the host resolves it.
  void* Symbol(const char* name) const;
  template <class Fn>
  Fn Export(const char* name) const {
    return reinterpret_cast<Fn>(Symbol(name));
  }

  const RunInfo& runInfo() const { return runInfo_; }
  Word dataSize() const { return dataSize_; }
  void* runHeader() { return runHeader_.get(); }

  Instance& Create();
  void Destroy(Instance& instance);
  const std::vector<std::unique_ptr<Instance>>& instances() const { return instances_; }

  void SetPrecision(Precision precision);
  std::uint32_t ControlWord() const;

  // Protocol faults the host saw: a control word changed across a call,
  // a parameter fetched that the event did not give, and the like.
  const std::vector<std::string>& faults() const { return faults_; }
  void Fault(std::string text) { faults_.push_back(std::move(text)); }

  // Calls into the extension through here, so that each is checked for
  // leaving the control word as it found it.
  template <class Fn>
  auto Enter(const char* what, Fn fn) -> decltype(fn());

 private:
  void* library_ = nullptr;
  std::uint32_t savedControlWord_ = 0;
  RunInfo runInfo_;
  Word dataSize_ = 0;
  std::unique_ptr<std::byte[]> runHeader_;
  std::vector<std::unique_ptr<Instance>> instances_;
  std::vector<std::string> faults_;
};

template <class Fn>
auto Host::Enter(const char* what, Fn fn) -> decltype(fn()) {
  std::uint32_t before = ControlWord();
  struct Check {
    Host& host;
    const char* what;
    std::uint32_t before;
    ~Check() {
      if (host.ControlWord() != before) host.Fault(std::string("control word changed by ") + what);
    }
  } check{*this, what, before};
  return fn();
}

}  // namespace zelk::headless
