#pragma once
// The runner's options, read from its command line.
#include <optional>
#include <string>
#include <vector>

namespace zelk::run {

struct Options {
  std::string extension;  // empty: the headless host's default library
  std::string sheet;
  std::string expect;     // empty: print, compare nothing
  int frames = 1;
  int timeout = 60;       // seconds; 0: none
  bool trace = false;
  bool strict = false;       // a report that no "on error" event handles fails the run
  bool interactive = false;  // the console after "on start"
  std::vector<std::string> watches;
  bool list = false;
  bool dap = false;  // a debug adapter on standard input and output
  bool help = false;
};

extern const char* const kUsage;

// The options, or a message saying what is wrong with the command line.
struct CommandLine {
  Options options;
  std::string error;
};
CommandLine ReadCommandLine(const std::vector<std::string>& args);

}  // namespace zelk::run
