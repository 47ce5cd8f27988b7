#pragma once
// The keys that host-side work reads tables by, kept interned in the
// registry so that a read outside protection finds its key with no
// allocation: lua_pushlstring may allocate, and may run a collection step,
// whose finalisers may raise.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <lua.hpp>

namespace zelk {

class InternedKeys {
 public:
  // Longer keys are not kept; dotted names have short parts.
  static constexpr std::size_t kLongestKey = 48;

  // Pushes the key's string when it is kept, and true; false with nothing
  // pushed otherwise. Neither allocates nor raises. One slot.
  bool Push(lua_State* L, std::string_view key) const {
    const Entry& entry = entries_[SlotOf(key)];
    if (entry.size != key.size() || entry.ref <= 0) return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, entry.ref);
    // A script can write any registry slot through the debug library: the
    // slot counts only while it holds the key itself.
    if (lua_type(L, -1) == LUA_TSTRING) {
      std::size_t size = 0;
      const char* text = lua_tolstring(L, -1, &size);
      if (size == key.size() && SameBytes(text, key)) return true;
    }
    lua_pop(L, 1);
    return false;
  }

  // Keeps `key`, unless it is kept already or too long; inside a protected
  // call, since it allocates. Two slots.
  void Keep(lua_State* L, std::string_view key);

 private:
  struct Entry {
    int ref = LUA_NOREF;
    std::uint32_t size = 0;
  };
  // Direct-mapped: a key takes the place of another with its slot.
  static constexpr std::size_t kEntries = 64;

  // Keys are short: a loop costs less than a call of memcmp.
  static bool SameBytes(const char* text, std::string_view key) {
    for (std::size_t i = 0; i < key.size(); ++i)
      if (text[i] != key[i]) return false;
    return true;
  }

  // The length and the outer bytes: names of one program differ there
  // mostly, and a slot is found without a pass over the key.
  static std::size_t SlotOf(std::string_view key) {
    if (key.empty()) return 0;
    auto first = static_cast<unsigned char>(key.front()), last = static_cast<unsigned char>(key.back());
    return (key.size() * 31u + first * 7u + last) % kEntries;
  }

  std::array<Entry, kEntries> entries_{};
};

}  // namespace zelk
