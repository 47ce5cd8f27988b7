/*
 * Names the numbers with which a sheet's conditions, actions and expressions are picked. Each
 * group counts from 0 on its own, so 0 is kOnError, kRunSourceFile or kErrorString depending on
 * the call; all are Word, so a code from the wrong group still compiles.
 */
#pragma once
// The codes of the extension's entries, as an event sheet refers to them.
#include "headless/host.h"

namespace zelk::codes {

using headless::Word;

// Conditions.
constexpr Word kOnError = 0;
constexpr Word kOnFunction = 1;

// Actions.
constexpr Word kRunSourceFile = 0;
constexpr Word kRunSourceString = 1;
// Pushed parameters queue in order until kCallFunction, which uses up the queue even when the call
// fails for lack of memory.
constexpr Word kPushNumericParameter = 2;
constexpr Word kPushStringParameter = 3;
constexpr Word kPushBooleanParameter = 4;
constexpr Word kCallFunction = 5;
// Run within a kOnFunction event, once per result handed back to Lua.
constexpr Word kPushNumericReturn = 6;
constexpr Word kPushStringReturn = 7;
constexpr Word kPushBooleanReturn = 8;
constexpr Word kOpenAllLibraries = 9;
constexpr Word kOpenBase = 10;
constexpr Word kOpenPackage = 11;
constexpr Word kOpenTable = 12;
constexpr Word kOpenIo = 13;
constexpr Word kOpenOs = 14;
constexpr Word kOpenString = 15;
constexpr Word kOpenMath = 16;
constexpr Word kOpenDebug = 17;
constexpr Word kOpenBit = 18;
constexpr Word kRegisterFunction = 19;
constexpr Word kSetNumericVariable = 20;
constexpr Word kSetStringVariable = 21;
constexpr Word kSetBooleanVariable = 22;
constexpr Word kExportObject = 23;
constexpr Word kSetLocalValue = 24;
constexpr Word kSetLocalString = 25;
constexpr Word kSetScriptTimeLimit = 26;
constexpr Word kRunSourceStringNamed = 27;

// Expressions.
constexpr Word kErrorString = 0;
constexpr Word kNumericReturn = 1;
constexpr Word kStringReturn = 2;
constexpr Word kBooleanReturn = 3;
// Results are indexed from 1 up to this count.
constexpr Word kReturnCount = 4;
constexpr Word kNumericParam = 5;
constexpr Word kStringParam = 6;
constexpr Word kBooleanParam = 7;
constexpr Word kParamCount = 8;
constexpr Word kNumericVar = 9;
constexpr Word kStringVar = 10;
constexpr Word kBooleanVar = 11;
constexpr Word kLocalVal = 12;
constexpr Word kLocalStr = 13;
// Its text begins with that of kErrorString.
constexpr Word kErrorDetail = 14;

}  // namespace zelk::codes
