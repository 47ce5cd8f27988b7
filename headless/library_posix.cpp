/*
 * Maps the loader's three calls onto dlopen, dlsym and dlclose.
 */
#include "headless/library.h"

#include <dlfcn.h>

#include <stdexcept>

namespace zelk::headless {

void* LoadExtension(const std::string& path) {
  // RTLD_NOW makes an undefined function fail here, with dlerror's reason, not at its first call.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) throw std::runtime_error("cannot load " + path + ": " + dlerror());
  return library;
}

void* ExtensionSymbol(void* library, const char* name) { return dlsym(library, name); }

void UnloadExtension(void* library) { dlclose(library); }

}  // namespace zelk::headless
