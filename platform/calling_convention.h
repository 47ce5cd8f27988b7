#pragma once
// The host calls exports, handlers and its own routines with one convention:
// __stdcall on Windows (callee pops), the platform's C convention elsewhere.
#if defined(_WIN32)
#define ZELK_CALL __stdcall
#define ZELK_EXPORT __declspec(dllexport)
#else
#define ZELK_CALL
#define ZELK_EXPORT __attribute__((visibility("default")))
#endif
