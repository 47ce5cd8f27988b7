#pragma once
// The extension's own rules for turning numbers into text and text into
// numbers, and which conversion each path between events and Lua uses.
//
// These rules, through ScriptValue's ToText and ToNumber, in any locale:
// - NumberToText, "%g" (six significant digits; an exponent has a sign and
//   at least three digits): LF_StringReturn$( and MF_StringParam$( of a
//   number or a boolean value.
// - TextToNumber, the leading number as a "C"-locale stream reads it, else
//   0: LF_NumericReturn( and MF_NumericParam( of a text value.
//
// Lua's own (lua_tolstring writes "%.14g"; lua_tonumber and lua_tointeger
// take the whole text or nothing, hexadecimal too):
// - StringVar$( of a number variable, NumericVar( of a text variable;
// - a number given where text is wanted: DoCall's function name, the text
//   of mmf.LocalStore.SetString and mmf.Object.SetString, an error value;
// - a text given where a number is wanted: every ID, index, coordinate and
//   value argument of the mmf functions.
//
// No conversion: what Lua returns from a call or passes to DoCall keeps its
// type (a numeric string stays text) until an expression above reads it,
// and what an event pushes or sets reaches Lua as it came. Counts and
// positions in messages and in a registered function's wrapper are plain
// decimal integers. The runner's Str$ is the host's own, beside the runner.
#include <string>

namespace zelk {

double TextToNumber(const std::string& text);
std::string NumberToText(double value);

}  // namespace zelk
