// The keys a state keeps interned: names that share a set stay kept side by
// side, and a third one takes the place its set used least lately, so that
// a sheet alternating between two such names never loses both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <lua.hpp>

#include "lua/interned_keys.h"

namespace zelk {
namespace {

class InternedKeysTest : public ::testing::Test {
 protected:
  InternedKeysTest() : L(luaL_newstate()) {}
  ~InternedKeysTest() override { lua_close(L); }

  // Keep runs inside protection, as the protected prelude runs it.
  void Keep(const std::string& key) {
    struct Job {
      InternedKeys* keys;
      const std::string* key;
    } job{&keys, &key};
    auto run = [](lua_State* state) -> int {
      auto* j = static_cast<Job*>(lua_touserdata(state, 1));
      j->keys->Keep(state, *j->key);
      return 0;
    };
    ASSERT_EQ(lua_cpcall(L, run, &job), 0);
  }
  // Whether the key is kept, with the stack left as it was.
  bool Kept(const std::string& key) {
    const int top = lua_gettop(L);
    const bool kept = keys.Push(L, key);
    if (kept) {
      EXPECT_EQ(lua_tostring(L, -1), key);
      lua_pop(L, 1);
    }
    EXPECT_EQ(lua_gettop(L), top);
    return kept;
  }

  // Three names of one set.
  static std::vector<std::string> SharingASet() {
    std::vector<std::string> found{"k0"};
    for (int i = 1; found.size() < 3 && i < 100000; ++i) {
      std::string name = std::to_string(i).insert(0, 1, 'k');
      if (InternedKeys::SetOf(name) == InternedKeys::SetOf(found[0])) found.push_back(name);
    }
    return found;
  }

  lua_State* L;
  InternedKeys keys;
};

TEST_F(InternedKeysTest, TwoNamesOfOneSetStayKeptSideBySide) {
  const std::vector<std::string> names = SharingASet();
  ASSERT_EQ(names.size(), 3u);
  Keep(names[0]);
  Keep(names[1]);
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(Kept(names[0])) << round;
    EXPECT_TRUE(Kept(names[1])) << round;
  }
}

TEST_F(InternedKeysTest, AThirdNameTakesThePlaceNotHitLast) {
  const std::vector<std::string> names = SharingASet();
  ASSERT_EQ(names.size(), 3u);
  Keep(names[0]);
  Keep(names[1]);
  EXPECT_TRUE(Kept(names[0]));  // the first was hit last
  Keep(names[2]);
  EXPECT_TRUE(Kept(names[0]));
  EXPECT_FALSE(Kept(names[1]));
  EXPECT_TRUE(Kept(names[2]));
}

TEST_F(InternedKeysTest, ASlotAScriptRewroteCountsNoLongerAndIsLeftToIt) {
  const std::vector<std::string> names = SharingASet();
  ASSERT_EQ(names.size(), 3u);
  Keep(names[0]);
  Keep(names[1]);  // both places of the set taken
  // Every string the registry holds becomes a number, as a script could
  // make it through the debug library.
  std::vector<int> slots;
  for (lua_pushnil(L); lua_next(L, LUA_REGISTRYINDEX) != 0; lua_pop(L, 1))
    if (lua_type(L, -1) == LUA_TSTRING && lua_type(L, -2) == LUA_TNUMBER)
      slots.push_back(static_cast<int>(lua_tointeger(L, -2)));
  ASSERT_EQ(slots.size(), 2u);
  for (int slot : slots) {
    lua_pushinteger(L, 7);
    lua_rawseti(L, LUA_REGISTRYINDEX, slot);
  }
  EXPECT_FALSE(Kept(names[0]));
  EXPECT_FALSE(Kept(names[1]));
  Keep(names[0]);
  EXPECT_TRUE(Kept(names[0]));
  for (int slot : slots) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, slot);
    EXPECT_EQ(lua_tointeger(L, -1), 7) << "the rewritten slot " << slot << " stays the script's";
    lua_pop(L, 1);
  }
}

TEST_F(InternedKeysTest, KeysLongerThanTheBoundAreNotKept) {
  const std::string longest(InternedKeys::kLongestKey, 'a'), longer(InternedKeys::kLongestKey + 1, 'b');
  Keep(longest);
  Keep(longer);
  EXPECT_TRUE(Kept(longest));
  EXPECT_FALSE(Kept(longer));
}

}  // namespace
}  // namespace zelk
