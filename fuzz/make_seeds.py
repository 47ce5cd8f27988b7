#!/usr/bin/env python3
"""Writes the seeds of fuzz_events into fuzz/corpus/events.

The byte code is read from fuzz_events.cpp itself (the order of its steps,
texts and integers), so the seeds follow the table when it changes: run this
again after changing it. Each seed is a list of steps by name, with each
argument given by value.
"""
import pathlib
import re

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = (HERE / "fuzz_events.cpp").read_text()


def block(name):
    start = SOURCE.index(name)
    return SOURCE[start:SOURCE.index("};", start)]


def literals(text):
    text = "\n".join(line for line in text.splitlines() if not line.strip().startswith("//"))
    return [bytes(s, "utf-8").decode("unicode_escape") for s in re.findall(r'"((?:[^"\\]|\\.)*)"', text)]


STEPS = [(kind, code, [a.strip() for a in args.split(",") if a.strip()])
         for kind, code, args in re.findall(r"\{Step::(k\w+), (k\w+|0), \{([^}]*)\}\}", block("kSteps[]"))]
TEXTS = literals(block("kTexts[]"))
FLOATS = [float(v.rstrip("f")) if "numeric_limits" not in v else None
          for v in re.split(r",\s*", block("kFloats[]").split("{", 1)[1].strip().rstrip(",").strip())]
INTS = [int(v) for v in re.findall(r"-?\d+", block("kInts[]").split("=", 1)[1].replace("INT_MAX", "").replace("INT_MIN", ""))]
OBJECT_COUNT = 4


def step(name, *args):
    """The bytes of one step: an action or expression by its code name, or a host step."""
    matches = [i for i, (kind, code, _) in enumerate(STEPS) if name in (code, kind)]
    if len(matches) != 1:
        raise SystemExit(f"no single step {name}")
    index = matches[0]
    kinds = STEPS[index][2]
    if len(kinds) != len(args):
        raise SystemExit(f"{name} takes {len(kinds)} arguments")
    out = bytes([index])
    for kind, value in zip(kinds, args):
        if kind == "A::kText":
            out += bytes([TEXTS.index(value)])
        elif kind == "A::kInt":
            out += bytes([INTS.index(value)])
        elif kind == "A::kObject":
            out += bytes([OBJECT_COUNT if value is None else value])
        elif kind in ("A::kNumber", "A::kFile"):
            out += bytes([value])  # an index into kFloats or kFiles
        else:
            raise SystemExit(f"unknown argument kind {kind}")
    return out


def program(*steps):
    return b"".join(steps)


def seed(name, on_error=b"", on_function=b"", main=b"", failing_growth=0):
    if len(on_error) > 63 or len(on_function) > 63:
        raise SystemExit(f"{name}: the event programs hold at most 63 bytes")
    header = bytes([len(on_error), len(on_function)]) + failing_growth.to_bytes(2, "big")
    (HERE / "corpus" / "events" / name).write_bytes(header + on_error + on_function + main)


run = lambda text: step("kRunSourceString", text)
call_h = "h(1, 'two', true)"
sweep = "for id = 0, 40 do pcall(mmf.Object.GetX, id) end"
set_all = "for _, id in ipairs({1, 9, 17, 22, 30, 0, 5, 13, 18}) do pcall(mmf.Object.SetValue, id, 1, id) end"

define_g = "function g() return h(1, nil, {}) end"

# Events that raise each other past the depth limit: every "On Function h"
# calls g, which calls h again, and every "On Error" raises the next.
seed("depth_limit",
     on_error=program(run("error('e')"), step("kErrorString")),
     on_function=program(step("kCallFunction", "g"), step("kParamCount"), run("error('e')")),
     main=program(run(define_g), step("kCallFunction", "g"), run("error('e')")))

# More steps than the budget: each call of h runs a long "On Function" program.
seed("step_budget",
     on_function=program(*[step("kParamCount")] * 60),
     main=program(run(define_g), *[step("kCallFunction", "g")] * 80))

# One object under five IDs of one slot, another under five of another, then
# both destroyed: lookups after each deletion from the chains.
seed("collision_chains",
     main=program(step("kExportChain", 0, 9), step("kExportChain", 1, 22), step("kExportObject", 2, 17),
                  run(set_all), step("kDestroyObject", 0), run(sweep), step("kDestroyObject", 1), run(sweep),
                  step("kExportObject", 3, 9), run(set_all)))

# An "On Function" program that destroys the object a script is using,
# and another ID of it asked for after the call returns.
seed("destroyed_in_call",
     on_error=program(run(sweep)),
     on_function=program(step("kDestroyObject", 1), run("return mmf.Object.GetX(1)")),
     main=program(step("kExportChain", 1, 9), run("function m() h() return mmf.Object.GetX(17) end"),
                  step("kCallFunction", "m"), run(set_all)))

# Exports and lookups from inside "On Function" programs.
seed("export_in_call",
     on_function=program(step("kExportChain", 2, 9), run("return mmf.Object.GetX(1)"), step("kDestroyObject", 2)),
     main=program(run("function m() h() return mmf.Object.GetX(17) end"), step("kCallFunction", "m"),
                  run("function m() return pcall(function() h(22) return mmf.Object.GetY(22) end) end"),
                  step("kCallFunction", "m"), run(sweep)))

# Calls with parameters and results read back, and host calls that push returns.
seed("call_and_results",
     on_function=program(step("kParamCount"), step("kNumericParam", 1), step("kPushNumericReturn", 3),
                         step("kPushStringReturn", "abc")),
     main=program(run("function f(...) return ... end"), step("kPushNumericParameter", 3),
                  step("kPushStringParameter", "x"), step("kPushBooleanParameter", 1), step("kCallFunction", "f"),
                  step("kReturnCount"), step("kNumericReturn", 1), step("kStringReturn", 2),
                  run("function g() return h(1, nil, {}) end"), step("kCallFunction", "g"), step("kReturnCount")))

# Variables and local stores set and read by name and ID.
seed("variables",
     main=program(step("kSetNumericVariable", "t.a.b.c", 3), step("kSetStringVariable", "x", "abc"),
                  step("kSetBooleanVariable", "locked.k", 1), step("kNumericVar", "t.a.b.c"), step("kStringVar", "x"),
                  step("kBooleanVar", "f."), step("kSetLocalValue", 7, 2), step("kSetLocalString", 9, "abc"),
                  step("kLocalVal", 7), step("kLocalStr", 9)))

# The instance destroyed in its own "On Function" event, while Lua waits in
# DoCall, and in its own "On Error" event, while a run reports.
seed("destroyed_in_function",
     on_function=program(step("kParamCount"), step("kDestroyInstance"), step("kParamCount")),
     main=program(run(define_g), step("kCallFunction", "g"), step("kReturnCount")))
seed("destroyed_in_error",
     on_error=program(step("kErrorDetail"), step("kDestroyInstance")),
     main=program(run("function m() h() error(coroutine.create(h)) end"), step("kCallFunction", "m"),
                  step("kErrorString")))

# Each file: none, missing, a folder, failing to load, raising a text and a
# table, calling back into the events, defining a function.
seed("run_files",
     on_function=program(step("kParamCount"), step("kPushNumericReturn", 3)),
     main=program(*[program(step("kRunSourceFile", i), step("kErrorDetail")) for i in range(8)],
                  step("kCallFunction", "m"), step("kCallFunction", "f"), step("kReturnCount")))

# Texts read as numbers through every way a text meets one.
numbers = ["2.5", "-0.75", "1e3", "1.5e-3", "1e400", "-1e400", "4294967296", "2147483648", "-2147483649", " 7 "]
seed("numbers_as_text",
     main=program(run("function f(...) return ... end"),
                  *[program(step("kSetStringVariable", "x", n), step("kNumericVar", "x"), step("kBooleanVar", "x"),
                            step("kPushStringParameter", n), step("kCallFunction", "f"), step("kNumericReturn", 1),
                            step("kSetLocalString", 7, n), step("kLocalVal", 7)) for n in numbers],
                  run("return '2.5', '1e400', '-1e400', '3e9'"), step("kCallFunction", "f")))

# Error values that are userdata and threads, raised from scripts and from
# functions that run inside "On Function".
seed("error_values",
     on_error=program(step("kErrorString"), step("kErrorDetail")),
     on_function=program(run("error(newproxy(true))")),
     main=program(run("error(newproxy(true))"),
                  run("local u = newproxy(true) getmetatable(u).__tostring = function() return 'ud' end error(u)"),
                  run("error(coroutine.create(function() end))"), run("function m() error(newproxy(false)) end"),
                  step("kCallFunction", "m"), run("function m() h() error(coroutine.create(h)) end"),
                  step("kCallFunction", "m")))

# The console and the watches, on chunks that run, fail, are incomplete or
# show values whose __tostring raises or calls back into the events.
seed("console_and_watch",
     on_function=program(step("kConsole", "return t, obj, 1, 'two', nil"), step("kWatch", "t.a.b.c")),
     on_error=program(step("kWatch", "x"), step("kErrorDetail")),
     main=program(step("kConsole", "t = {a = {b = {}}} obj = {v = 7, get = function(self) return self.v end}"),
                  step("kConsole", "return t, obj, 1, 'two', nil"), step("kConsole", "for i = 1, 2 do"),
                  step("kConsole", "x = = 1"), step("kConsole", "error({})"),
                  step("kConsole", "return setmetatable({}, {__tostring = function() error('no') end})"),
                  step("kConsole", "return setmetatable({}, {__tostring = function() return h() end})"),
                  step("kWatch", "t.a"), step("kWatch", "obj:v"), step("kWatch", "missing"), step("kWatch", "")))

# Host-side work entered with the Lua call list or the C calls near their
# limits, in "On Function" of an h called that deep.
near_limits = program(run("return 1, 2"), step("kPushNumericParameter", 1), step("kCallFunction", "f"),
                      step("kConsole", "return 1, 2"), step("kSetNumericVariable", "t.a.b.c", 1))
def depth(value):
    return FLOATS.index(value)


seed("near_call_limit", on_function=near_limits,
     main=program(run("function f(...) return ... end"),
                  run("function deep(n) if n <= 0 then return h(n) end return (deep(n - 1)) end"),
                  step("kPushNumericParameter", depth(16378)), step("kCallFunction", "deep")))
seed("near_call_limit_2", on_function=near_limits,
     main=program(run("function f(...) return ... end"),
                  run("function deep(n) if n <= 0 then return h(n) end return (deep(n - 1)) end"),
                  step("kPushNumericParameter", depth(16379)), step("kCallFunction", "deep")))
seed("near_c_call_limit", on_function=near_limits,
     main=program(run("function f(...) return ... end"),
                  run("function cdeep(n) if n <= 0 then return h(n) end return select(2, pcall(cdeep, n - 1)) end"),
                  *[program(step("kPushNumericParameter", depth(d)), step("kCallFunction", "cdeep")) for d in (188, 194, 196)]))

# The exports the host calls around a frame, also from inside events.
seed("frame_exports",
     on_function=program(*[step("kFrameExport", i) for i in (0, 1, 2, 3)]),
     main=program(*[step("kFrameExport", i) for i in (0, 1, 2, 3, 4, 5, 22, -1)], run(define_g),
                  step("kCallFunction", "g")))

# Calls and results with an early allocation refused.
seed("armed_call",
     on_function=program(step("kParamCount"), step("kPushStringReturn", "abc")),
     main=program(run("function f(...) return ... end"), step("kPushStringParameter", "x"), step("kCallFunction", "f"),
                  step("kStringReturn", 1), run(define_g), step("kCallFunction", "g"), step("kErrorDetail")),
     failing_growth=40)

# Named chunks: their errors and tracebacks carry the name given.
seed("named_chunks",
     on_error=program(step("kErrorDetail")),
     main=program(step("kRunSourceStringNamed", "f", "function f(...) return ... end"),
                  step("kRunSourceStringNamed", "", "error('e')"), step("kRunSourceStringNamed", "t.a.b.c", "x = = 1"),
                  step("kRunSourceStringNamed", "abc", "error(newproxy(true))"), step("kCallFunction", "f")))
