// Lua's chunk names told back as the lines of the sheet and the console.
#include <gtest/gtest.h>

#include <string>

#include "tools/chunk_map.h"

namespace zelk::run {
namespace {

// As Lua 5.1 names a string chunk: its first line, cut to 43 bytes, with
// "..." when cut or followed by more lines.
TEST(ChunkName, NamesAChunkAsLuaDoes) {
  const std::string long_line(50, 'x');
  struct Case {
    std::string source;
    std::string name;
  };
  const Case cases[] = {
      {"x = 1", "[string \"x = 1\"]"},
      {"x = 1\ny = 2", "[string \"x = 1...\"]"},
      {"\nx = 1", "[string \"...\"]"},
      {long_line, "[string \"" + long_line.substr(0, 43) + "...\"]"},
      {long_line.substr(0, 43), "[string \"" + long_line.substr(0, 43) + "\"]"},
      {"=named", "named"},
  };
  for (const Case& c : cases) EXPECT_EQ(ChunkName(c.source), c.name) << c.source;
}

TEST(ChunkMap, TellsALineOnlyWhenOneSourceFits) {
  ChunkMap map;
  const int first = map.Add("game.events", 10, "-- shared\nlocal a = nil\nreturn a.b");
  map.Add("game.events", 20, "-- shared\nlocal c = nil\nreturn c.d");
  ChunkClues clues;
  // The message's name is in one block's line only.
  EXPECT_EQ(map.Told("[string \"-- shared...\"]:3: attempt to index local 'c' (a nil value)", clues),
            "game.events:23: attempt to index local 'c' (a nil value)");
  // Nothing tells them apart: Lua's name stays.
  EXPECT_EQ(map.Told("[string \"-- shared...\"]:2: boom", clues), "[string \"-- shared...\"]:2: boom");
  // The block that the call under way runs.
  clues.running = {first};
  EXPECT_EQ(map.Told("[string \"-- shared...\"]:2: boom", clues), "game.events:12: boom");
  // A line beyond a block's end is not in it; a chunk not added is left alone.
  map.Add("game.events", 30, "-- shared\nx = 1\n\n\nfunction f()");
  EXPECT_EQ(map.Told("[string \"-- shared...\"]:5: 'end' expected (to close 'function' at line 5) near '<eof>'", {}),
            "game.events:35: 'end' expected (to close 'function' at line 35) near '<eof>'");
  EXPECT_EQ(map.Told("[string \"other\"]:1: boom", clues), "[string \"other\"]:1: boom");
}

}  // namespace
}  // namespace zelk::run
