// The runner's command line: what it accepts and what it refuses.
#include <gtest/gtest.h>

#include "tools/command_line.h"

namespace zelk::run {
namespace {

// Apart from the sheet, the values given here differ from the defaults (7 frames against 1, a
// timeout of 0 against 60, trace on against off), so an option that is accepted but not stored
// fails the test.
TEST(CommandLine, ReadsEveryOption) {
  const CommandLine c =
      ReadCommandLine({"--extension", "x.so", "--frames", "7", "--trace", "--expect", "out.expected", "--timeout", "0",
                       "s.events"});
  ASSERT_EQ(c.error, "");
  EXPECT_EQ(c.options.extension, "x.so");
  EXPECT_EQ(c.options.frames, 7);
  EXPECT_TRUE(c.options.trace);
  EXPECT_EQ(c.options.expect, "out.expected");
  // Zero is the lowest timeout accepted and must not be taken for a missing one, which would give
  // 60.
  EXPECT_EQ(c.options.timeout, 0);
  EXPECT_EQ(c.options.sheet, "s.events");
  EXPECT_FALSE(c.options.list);
}

TEST(CommandLine, DefaultsToOneFrameAMinuteAndNoTraceOrExpect) {
  const CommandLine c = ReadCommandLine({"s.events"});
  ASSERT_EQ(c.error, "");
  EXPECT_EQ(c.options.frames, 1);
  // The unit is seconds, as the refusal of a bad --timeout says.
  EXPECT_EQ(c.options.timeout, 60);
  EXPECT_FALSE(c.options.trace);
  EXPECT_EQ(c.options.expect, "");
}

TEST(CommandLine, ReadsTheConsoleAndItsWatches) {
  const CommandLine c = ReadCommandLine({"-i", "--watch", "score", "--strict", "--watch", "player.x", "s.events"});
  ASSERT_EQ(c.error, "");
  EXPECT_TRUE(c.options.interactive);
  EXPECT_TRUE(c.options.strict);
  // A repeated --watch adds to the list instead of replacing it, and the order given is kept even
  // with another option in between.
  EXPECT_EQ(c.options.watches, (std::vector<std::string>{"score", "player.x"}));
  EXPECT_TRUE(ReadCommandLine({"--interactive", "s.events"}).options.interactive);
  EXPECT_FALSE(ReadCommandLine({"s.events"}).options.strict);
}

// Without --list, a command line that names no sheet is refused with "no sheet given".
TEST(CommandLine, ListNeedsNoSheet) {
  const CommandLine c = ReadCommandLine({"--list"});
  EXPECT_EQ(c.error, "");
  EXPECT_TRUE(c.options.list);
}

// The messages are compared whole, so rewording one in the reader means changing its row here.
TEST(CommandLine, RefusesWhatItCannotRun) {
  struct Case {
    // The arguments start after the program's name: the first element is already an option or the
    // sheet.
    std::vector<std::string> args;
    const char* error;
  };
  // An option that takes a value takes the next argument even if it starts with a dash: "-1" is
  // refused as a count, not as an unknown option. The whole value must be a number, so "2x" is not
  // read as 2. A missing value and an empty one get the same message.
  const Case cases[] = {
      {{}, "no sheet given"},
      {{"--frames", "-1", "s"}, "--frames needs a count of 0 or more, not \"-1\""},
      {{"--frames", "2x", "s"}, "--frames needs a count of 0 or more, not \"2x\""},
      {{"s", "--expect"}, "--expect needs a path"},
      {{"--timeout", "soon", "s"}, "--timeout needs a number of seconds of 0 or more, not \"soon\""},
      {{"--extension", "", "s"}, "--extension needs a path"},
      {{"-x", "s"}, "unknown option -x"},
      {{"a", "b"}, "one sheet at a time: a and b"},
      {{"--list", "--trace"}, "--list runs no sheet: it takes no SHEET, --expect, --trace, --strict, --watch or -i"},
      {{"--list", "--strict"}, "--list runs no sheet: it takes no SHEET, --expect, --trace, --strict, --watch or -i"},
      {{"--list", "--watch", "x"}, "--list runs no sheet: it takes no SHEET, --expect, --trace, --strict, --watch or -i"},
      {{"--list", "-i"}, "--list runs no sheet: it takes no SHEET, --expect, --trace, --strict, --watch or -i"},
      {{"s", "--watch"}, "--watch needs the name of a Lua variable"},
      {{"--watch", "", "s"}, "--watch needs the name of a Lua variable"},
      {{"-i", "--frames", "2", "s"}, "the console runs frames with .frame: -i takes no --frames"},
  };
  // The expected message labels a failure, but the --list rows share one text, so there the label
  // does not tell which row failed.
  for (const Case& c : cases) EXPECT_EQ(ReadCommandLine(c.args).error, c.error) << c.error;
}

}  // namespace
}  // namespace zelk::run
