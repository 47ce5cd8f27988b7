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
  // Two places a set: the names a sheet uses over and over share a set now
  // and then, and two of them must not keep taking each other's place.
  static constexpr std::size_t kSets = 64;
  static constexpr std::size_t kWays = 2;  // Push and Keep look at both by name

  // Pushes the key's string when it is kept, and true; false with nothing
  // pushed otherwise. Neither allocates nor raises. One slot.
  bool Push(lua_State* L, std::string_view key) {
    std::size_t set = SetOf(key);
    const Entry* ways = &entries_[set * kWays];
    if (ways[0].Holds(L, key)) {
      lastHit_[set] = 0;
      return true;
    }
    if (ways[1].Holds(L, key)) {
      lastHit_[set] = 1;
      return true;
    }
    return false;
  }

  // Keeps `key`, unless it is kept already or too long; inside a protected
  // call, since it allocates. The place of its set that was not hit last
  // takes it. Two slots.
  void Keep(lua_State* L, std::string_view key);

  // The length and the outer bytes: names of one program differ there
  // mostly, and a set is found without a pass over the key.
  static std::size_t SetOf(std::string_view key) {
    if (key.empty()) return 0;
    auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(key[i])); };
    return (key.size() * 31u + byte(0) * 7u + byte(key.size() - 1)) % kSets;
  }

 private:
  struct Entry {
    int ref = LUA_NOREF;
    std::uint32_t size = 0;

    // Pushes the key when this place holds it. A script can write any
    // registry slot through the debug library: a slot counts only while it
    // holds the key itself.
    bool Holds(lua_State* L, std::string_view key) const {
      if (size != key.size() || ref <= 0) return false;
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
      if (lua_type(L, -1) == LUA_TSTRING) {
        std::size_t held = 0;
        const char* text = lua_tolstring(L, -1, &held);
        if (held == key.size() && SameBytes(text, key)) return true;
      }
      lua_pop(L, 1);
      return false;
    }
  };

  // Keys are short: a loop costs less than a call of memcmp.
  static bool SameBytes(const char* text, std::string_view key) {
    for (std::size_t i = 0; i < key.size(); ++i)
      if (text[i] != key[i]) return false;
    return true;
  }

  std::array<Entry, kSets * kWays> entries_{};
  std::array<std::uint8_t, kSets> lastHit_{};
};

}  // namespace zelk
