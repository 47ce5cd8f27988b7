/*
 * Works out the path of the extension library from where the running executable lies. Each
 * platform branch supplies the library's file name and a way to ask for the executable's path,
 * with an empty path standing for a failed query.
 */
#include "tools/library_path.h"

#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace zelk::run {
namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
constexpr const char* kLibrary = "zelk.mfx";

fs::path Executable() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) return fs::path(path.substr(0, length));
    path.resize(path.size() * 2);  // truncated: try again with more room
  }
}
#else
constexpr const char* kLibrary = "zelk.so";

fs::path Executable() {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : path;
}
#endif

}  // namespace

std::string DefaultExtension() {
  const fs::path folder = Executable().parent_path();
  const fs::path beside = folder / kLibrary;
  const fs::path installed = folder.parent_path() / "Extensions" / kLibrary;
  std::error_code error;
  // With an error_code, exists reports a failed check as false instead of throwing, so an
  // unreadable folder counts as one without the library.
  if (!fs::exists(beside, error) && fs::exists(installed, error)) return installed.string();
  return beside.string();
}

}  // namespace zelk::run
