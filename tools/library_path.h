#pragma once
// Where zelk-run finds the extension when no --extension names one.
#include <string>

namespace zelk::run {

// The library beside the executable (zelk.mfx on Windows, zelk.so
// elsewhere); else the one in the Extensions folder beside the executable's
// folder, as an installed package lays them out (Tools\zelk-run.exe,
// Extensions\zelk.mfx). When neither is there, the first, so that the
// message of the failed load names it.
std::string DefaultExtension();

}  // namespace zelk::run
