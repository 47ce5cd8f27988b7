#pragma once
// Numbers and texts by ID, shared by events and Lua (Lua reaches them
// through mmf.LocalStore, mmflib/local_store_functions.cpp). A read of an
// absent ID adds it with the default.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "context/script_context.h"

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

// The stores of a context; one that is not ready reads 0 and the empty text.
void SetLocalValue(ScriptContext& context, std::uint32_t id, double value);
double GetLocalValue(ScriptContext& context, std::uint32_t id);
void SetLocalString(ScriptContext& context, std::uint32_t id, const char* text);
std::string GetLocalString(ScriptContext& context, std::uint32_t id);

}  // namespace zelk
