#pragma once
// Every export of the library, by the host's names; the host finds them by
// name (zelk.def lists them for the Windows build). Each takes exactly the
// host's list of 32-bit words, used or not.
#include <cstdint>

#include "host/run_object.h"
#include "platform/calling_convention.h"
#include "platform/win32_ui.h"

extern "C" {

// Run-time and general exports (exports.cpp).
ZELK_EXPORT zelk::host::HostWord ZELK_CALL GetInfos(zelk::host::HostWord info);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL Initialize(void*, zelk::host::HostWord);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL Free(void*);
ZELK_EXPORT const char** ZELK_CALL GetDependencies();
ZELK_EXPORT zelk::host::HostWord ZELK_CALL GetConditionInfos(void*, zelk::host::HostWord code);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL GetActionInfos(void*, zelk::host::HostWord code);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL GetExpressionInfos(void*, zelk::host::HostWord code);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL GetRunObjectInfos(void*, void* infoBlock);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL GetRunObjectDataSize(void*, void*);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL CreateRunObject(zelk::host::RunObject* object, void*, void*);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL DestroyRunObject(zelk::host::RunObject* object,
                                                            zelk::host::HostWord);
ZELK_EXPORT void ZELK_CALL ObjectDestroyed(zelk::HostObjectRecord* object);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL HandleRunObject(zelk::host::RunObject*);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL DisplayRunObject(zelk::host::RunObject*);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL PauseRunObject(zelk::host::RunObject*);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL ContinueRunObject(zelk::host::RunObject*);
ZELK_EXPORT void ZELK_CALL StartApp(void*, void*);
ZELK_EXPORT void ZELK_CALL EndApp(void*, void*);
ZELK_EXPORT void ZELK_CALL StartFrame(void*, zelk::host::HostWord, zelk::host::HostWord);
ZELK_EXPORT void ZELK_CALL EndFrame(void*, zelk::host::HostWord, zelk::host::HostWord);
ZELK_EXPORT const std::uint16_t* ZELK_CALL GetDebugTree(zelk::host::RunObject*);
ZELK_EXPORT void ZELK_CALL GetDebugItem(char*, zelk::host::RunObject*, zelk::host::HostWord);
ZELK_EXPORT void ZELK_CALL EditDebugItem(zelk::host::RunObject*, zelk::host::HostWord);

// Edit-time presentation (edittime.cpp).
ZELK_EXPORT void ZELK_CALL GetObjInfos(void*, void*, char* name, char* author, char* copyright,
                                       char* comment, char* www);
ZELK_EXPORT const char* ZELK_CALL GetHelpFileName();
ZELK_EXPORT zelk::host::HostWord ZELK_CALL CreateObject(void*, void*, void*);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL EditObject(void*, void*, void*, void*);
ZELK_EXPORT void ZELK_CALL PutObject(void*, void*, void*, zelk::host::HostWord);
ZELK_EXPORT void ZELK_CALL RemoveObject(void*, void*, void*, zelk::host::HostWord);
ZELK_EXPORT void ZELK_CALL DuplicateObject(void*, void*, void*);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL LoadObject(void*, const char*, void*, zelk::host::HostWord);
ZELK_EXPORT void ZELK_CALL UnloadObject(void*, void*, zelk::host::HostWord);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL UpdateEditStructure(void*, void*);
ZELK_EXPORT void ZELK_CALL UpdateFileNames(void*, const char*, void*, void*);
ZELK_EXPORT HMENU ZELK_CALL GetConditionMenu(void*, void*, void*);
ZELK_EXPORT HMENU ZELK_CALL GetActionMenu(void*, void*, void*);
ZELK_EXPORT HMENU ZELK_CALL GetExpressionMenu(void*, void*, void*);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL GetConditionCodeFromMenu(void*, zelk::host::HostWord id);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL GetActionCodeFromMenu(void*, zelk::host::HostWord id);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL GetExpressionCodeFromMenu(void*, zelk::host::HostWord id);
ZELK_EXPORT void ZELK_CALL GetConditionString(void*, zelk::host::HostWord code, char* buffer,
                                              zelk::host::HostWord size);
ZELK_EXPORT void ZELK_CALL GetActionString(void*, zelk::host::HostWord code, char* buffer,
                                           zelk::host::HostWord size);
ZELK_EXPORT void ZELK_CALL GetExpressionString(void*, zelk::host::HostWord code, char* buffer,
                                               zelk::host::HostWord size);
ZELK_EXPORT void ZELK_CALL GetConditionTitle(void*, zelk::host::HostWord code, zelk::host::HostWord k,
                                             char* buffer, zelk::host::HostWord size);
ZELK_EXPORT void ZELK_CALL GetActionTitle(void*, zelk::host::HostWord code, zelk::host::HostWord k,
                                          char* buffer, zelk::host::HostWord size);
ZELK_EXPORT void ZELK_CALL GetExpressionTitle(void*, zelk::host::HostWord code, char* buffer,
                                              zelk::host::HostWord size);
ZELK_EXPORT void ZELK_CALL GetExpressionParam(void*, zelk::host::HostWord code, zelk::host::HostWord k,
                                              char* buffer, zelk::host::HostWord size);
ZELK_EXPORT void ZELK_CALL GetParameterString(void*, zelk::host::HostWord, zelk::host::HostWord, char*,
                                              zelk::host::HostWord);
ZELK_EXPORT void ZELK_CALL InitParameter(void*, zelk::host::HostWord, void*);
ZELK_EXPORT void ZELK_CALL EditParameter(void*, zelk::host::HostWord, void*);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL GetProperties(void* editor, void* editData, zelk::host::HostWord);
ZELK_EXPORT void ZELK_CALL ReleaseProperties(void*, void*, zelk::host::HostWord);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL GetPropCreateParam(void*, void*, zelk::host::HostWord);
ZELK_EXPORT void ZELK_CALL ReleasePropCreateParam(void*, void*, zelk::host::HostWord, zelk::host::HostWord);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL GetPropValue(void*, void*, zelk::host::HostWord);
ZELK_EXPORT void ZELK_CALL SetPropValue(void*, void*, zelk::host::HostWord, void*);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL GetPropCheck(void*, void*, zelk::host::HostWord);
ZELK_EXPORT void ZELK_CALL SetPropCheck(void*, void*, zelk::host::HostWord, zelk::host::HostWord);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL EditProp(void*, void*, zelk::host::HostWord);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL IsPropEnabled(void*, void*, zelk::host::HostWord);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL GetTextCaps(void*, void*);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL GetTextFont(void*, void*, void*, char*, zelk::host::HostWord);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL SetTextFont(void*, void*, void*, const char*);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL GetTextClr(void*, void*);
ZELK_EXPORT void ZELK_CALL SetTextClr(void*, void*, zelk::host::HostWord);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL GetTextAlignment(void*, void*);
ZELK_EXPORT void ZELK_CALL SetTextAlignment(void*, void*, zelk::host::HostWord);
ZELK_EXPORT void ZELK_CALL GetObjectRect(void*, RECT* rect, void*, void*);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL IsTransparent(void*, void*, void*, zelk::host::HostWord,
                                                         zelk::host::HostWord);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL GetFilters(void*, void*, zelk::host::HostWord, void*);
ZELK_EXPORT zelk::host::HostWord ZELK_CALL UsesFile(void*, const char*);
ZELK_EXPORT void ZELK_CALL PrepareToWriteObject(void*, void*, void*);
ZELK_EXPORT void ZELK_CALL CreateFromFile(void*, const char*, void*);

// For tools only, never called by the host (console_exports.cpp).
// A writer for texts the export hands back; plain C calling convention.
typedef void (*ZelkWrite)(const char* text, unsigned length, void* user);
// Runs one console chunk in the instance as "Run Source String" would: same
// precision guard, same error reports ("Error loading string: Syntax error",
// "Error running string: ...") through "On Error", same detail for ErrorDetail$().
// Returns 0 when it ran: its results, if any, written through `write` once,
// as `print` would show them (tostring of each, __tostring honoured,
// tab-separated, no newline); nothing written when it returned nothing.
// Returns 1 when the chunk is incomplete (its syntax error is at '<eof>', as
// lua -i decides): nothing run, nothing reported. Returns 2 when it failed
// (already reported). Returns 3 when the instance cannot run Lua.
ZELK_EXPORT zelk::host::HostWord ZELK_CALL ZelkConsoleRun(zelk::host::RunObject* object, const char* chunk,
                                                          ZelkWrite write, void* user);
// Reads a Lua variable by its dotted name for a watch: raw reads only (no
// metamethod runs on the way), no table created, nothing reported, no event.
// Returns 1 and writes the value when it is set: a text quoted, a table as
// its first fields sorted (lua/watch_text.h), unless its __tostring gives it
// (one that raises leaves the fields); 0 when it is nil or a component on the
// way is missing or not a table.
ZELK_EXPORT zelk::host::HostWord ZELK_CALL ZelkPeekVariable(zelk::host::RunObject* object, const char* name,
                                                            ZelkWrite write, void* user);
// How many reports the process has made, those that raised no "On Error"
// past the nesting limit included, so that a tool shows every one.
ZELK_EXPORT zelk::host::HostWord ZELK_CALL ZelkReportCount();

// For tests only, never called by the host (probe_exports.cpp).
// Returns the growing allocations (new size above the old) that every Zelk
// Lua state of the process made since the previous call, counts afresh, and
// arms the k-th growth from here to fail, only that one; k = 0 disarms.
ZELK_EXPORT zelk::host::HostWord ZELK_CALL ZelkFailAllocation(zelk::host::HostWord k);
// The height of the instance's Lua stack (lua_gettop), or -1 when it has no
// Lua state. It runs no Lua and changes nothing.
ZELK_EXPORT zelk::host::HostWord ZELK_CALL ZelkStackHeight(zelk::host::RunObject* object);

}  // extern "C"
