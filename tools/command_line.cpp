/*
 * Turns the program's arguments into Options, or into an error message for the first thing wrong.
 * ReadCommandLine goes through the arguments once, filling in the options and stopping at a bad
 * one, and afterwards checks which options may stand together. The order of those later checks
 * decides which rule applies: help comes before the rest, then --dap, --list and the console.
 */
#include "tools/command_line.h"

#include <charconv>

namespace zelk::run {

const char* const kUsage =
    "usage: zelk-run [--extension PATH] [--frames N] [--trace] [--strict] [--watch NAME]...\n"
    "                [--expect FILE] [--timeout S] SHEET\n"
    "       zelk-run [--extension PATH] [--trace] [--strict] [--watch NAME]... --interactive SHEET\n"
    "       zelk-run [--extension PATH] --list\n"
    "       zelk-run [--extension PATH] --dap\n"
    "\n"
    "Runs the event sheet SHEET against the extension through the headless host:\n"
    "its \"on start\" events once, then N frames (default 1) of \"always\" events,\n"
    "in the sheet's folder. Every error the extension reports goes to standard\n"
    "error as SHEET:LINE:COLUMN: reported: TEXT.\n"
    "\n"
    "  --extension PATH  the extension to load (default: the one beside zelk-run,\n"
    "                    else ../Extensions/ as a package installs it)\n"
    "  --frames N        how many frames of \"always\" events to run\n"
    "  --trace           write every event, condition, action and expression to standard error\n"
    "  --strict          stop with status 1 at a report that no \"on error\" event handles\n"
    "  --watch NAME      after each frame write NAME = VALUE of the Lua variable NAME\n"
    "                    (a dotted name) to standard error; may be given again\n"
    "  --expect FILE     compare standard output with FILE; on a difference print a\n"
    "                    unified diff and exit 1\n"
    "  --timeout S       stop a run still going after S seconds (default 60; 0: never);\n"
    "                    in the console, each line's run\n"
    "  -i, --interactive after \"on start\", read Lua from standard input and run each\n"
    "                    chunk in the Zelk object, printing what it returns (=EXPR\n"
    "                    returns EXPR); .frame [N] runs N frames, .quit ends\n"
    "  --list            print the extension's conditions, actions and expressions\n"
    "                    as a Markdown page, and run nothing\n"
    "  --dap             be a debug adapter on standard input and output: the\n"
    "                    client's launch request names the sheet and the options\n"
    "\n"
    "Exit status: 0 when the sheet ran (and matched FILE), 1 when it could not run\n"
    "or did not match, 2 for a bad command line.\n";

namespace {

// The whole text must be a number: "12x" and "" fail, as does a value too big for an int, while
// "-1" parses and is then refused by the last test. `count` may already be overwritten when this
// returns false.
bool ReadCount(const std::string& text, int& count) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  return error == std::errc() && end == text.data() + text.size() && count >= 0;
}

}  // namespace

CommandLine ReadCommandLine(const std::vector<std::string>& args) {
  CommandLine c;
  Options& o = c.options;
  // Needed because the value alone cannot show whether --frames was given: "--frames 1" asks for
  // what is already the default.
  bool framesGiven = false;
  // Returns a copy of `c` with the message in it, together with the options read so far.
  auto fail = [&](std::string message) {
    c.error = std::move(message);
    return c;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Moves i on to the value, so the loop does not read it as an argument of its own. It takes
    // whatever comes next, even with a leading dash: "--expect --trace" names a file "--trace". At
    // the end of the arguments it returns false and leaves `into` alone.
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--trace") {
      o.trace = true;
    } else if (arg == "--strict") {
      o.strict = true;
    } else if (arg == "--interactive" || arg == "-i") {
      o.interactive = true;
    } else if (arg == "--watch") {
      std::string name;
      if (!value(name) || name.empty()) return fail("--watch needs the name of a Lua variable");
      o.watches.push_back(std::move(name));
    } else if (arg == "--dap") {
      o.dap = true;
    } else if (arg == "--list") {
      o.list = true;
    } else if (arg == "--extension" || arg == "--expect") {
      // After value() has succeeded args[i] is the path, while `arg` still refers to the option,
      // as the message needs.
      if (!value(arg == "--extension" ? o.extension : o.expect) || args[i].empty())
        return fail(arg + " needs a path");
    } else if (arg == "--frames" || arg == "--timeout") {
      int& into = arg == "--frames" ? o.frames : o.timeout;
      framesGiven = framesGiven || arg == "--frames";
      const char* what = arg == "--frames" ? "a count" : "a number of seconds";
      std::string count;
      if (!value(count)) return fail(arg + " needs " + what);
      if (!ReadCount(count, into)) return fail(arg + " needs " + what + " of 0 or more, not \"" + count + "\"");
    } else if (arg.size() > 1 && arg[0] == '-') {
      return fail("unknown option " + arg);
    } else if (!o.sheet.empty()) {
      return fail("one sheet at a time: " + o.sheet + " and " + arg);
    } else {
      o.sheet = arg;
    }
  }
  // Help skips the checks below, but not the errors of the loop: "--help --bogus" still fails.
  if (o.help) return c;
  if (o.dap && (!o.sheet.empty() || o.list || o.interactive || !o.expect.empty() || o.trace || o.strict ||
                !o.watches.empty() || framesGiven))
    return fail("--dap takes the sheet and its options from the client's launch request: only --extension with it");
  // Returns before the check for a missing sheet, since a debug adapter gets its sheet from the
  // client.
  if (o.dap) return c;
  if (o.list && (!o.sheet.empty() || !o.expect.empty() || o.trace || o.strict || o.interactive || !o.watches.empty()))
    return fail("--list runs no sheet: it takes no SHEET, --expect, --trace, --strict, --watch or -i");
  // By now --list with -i has been refused, so this concerns a console run on a sheet.
  if (o.interactive && framesGiven) return fail("the console runs frames with .frame: -i takes no --frames");
  if (!o.list && o.sheet.empty()) return fail("no sheet given");
  return c;
}

}  // namespace zelk::run
