// "did you mean": the name an unknown line comes near, however long the line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/catalogue.h"

namespace zelk::run {
namespace {

const std::vector<std::string> kNames = {"Run String", "Run File", "Call Lua Function", "print"};

std::string Words(std::size_t count) {
  std::string words;
  for (std::size_t i = 0; i < count; ++i) words += " word";
  return words;
}

TEST(Nearest, FindsTheNameThatALineBeginsWithOrComesNear) {
  struct Case {
    std::string written;
    const char* nearest;
  };
  const Case cases[] = {
      {"Run Strng", "Run String"},
      {"run  STRNG", "Run String"},           // case and blanks do not count
      {"Run Strng \"x = 1\"", "Run String"},  // the name runs on into its parameters
      {"Cal Lua Function", "Call Lua Function"},
      {"Frobnicate", ""},
      {"Run Strng" + Words(2000), "Run String"},  // a long line still finds its name
      {"Frobnicate" + Words(2000), ""},
      {"Run" + Words(2000), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Nearest(c.written, kNames), c.nearest) << c.written.substr(0, 40);
}

}  // namespace
}  // namespace zelk::run
