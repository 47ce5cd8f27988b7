#pragma once
// The extension's library, loaded and searched as the host does it: dlopen on
// Linux, LoadLibrary and GetProcAddress on Windows.
#include <string>

namespace zelk::headless {

// Loads the library; throws std::runtime_error with the system's reason.
void* LoadExtension(const std::string& path);
// An export by its plain name, or null.
void* ExtensionSymbol(void* library, const char* name);
void UnloadExtension(void* library);

}  // namespace zelk::headless
