#pragma once
// Numbers and texts by ID, shared by events and Lua. A read of an absent ID
// adds it with the default.
#include <cstdint>
#include <string>
#include <unordered_map>

namespace zelk {

class LocalValueStore {
 public:
  void Set(std::uint32_t id, double value) { values_[id] = value; }
  double Get(std::uint32_t id) { return values_[id]; }

 private:
  std::unordered_map<std::uint32_t, double> values_;
};

class LocalStringStore {
 public:
  void Set(std::uint32_t id, std::string text) { texts_[id] = std::move(text); }
  const std::string& Get(std::uint32_t id) { return texts_[id]; }

 private:
  std::unordered_map<std::uint32_t, std::string> texts_;
};

}  // namespace zelk
