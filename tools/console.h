#pragma once
// The console: Lua typed line by line into the sheet's running Zelk object,
// as lua -i takes it, between frames run on demand.
#include <cstdio>
#include <istream>

#include "tools/runner.h"

namespace zelk::run {

struct ConsoleSetup {
  ConsoleRunFn run = nullptr;  // the extension's console export
  std::FILE* out = stdout;     // prompts and results
  std::FILE* err = stderr;     // the console's own messages
  bool prompt = false;         // only on a terminal
  int timeout = 0;             // seconds each line may run; 0: no bound
};

// Reads `in` to its end or to .quit, after the runner's Start. A line that
// does not complete a chunk continues on the next; a chunk's first line
// "=EXPR" stands for "return EXPR". ".frame [N]" runs N frames (default 1).
// False when the runner stopped or the input ended inside a chunk.
bool RunConsole(Runner& runner, const ConsoleSetup& setup, std::istream& in);

// Whether standard input is a terminal, where the console prompts.
bool InputIsTerminal();

}  // namespace zelk::run
