#pragma once
// Catches everything written to standard output, by the runner and by the
// extension's Lua alike, so that it can be compared with what is expected.
#include <cstdio>
#include <string>

namespace zelk::run {

class OutputCapture {
 public:
  OutputCapture() = default;
  ~OutputCapture() { End(); }
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  // Standard output goes to a temporary file from here on; false when that
  // file cannot be made, with standard output left as it was.
  bool Begin();
  // Puts standard output back and gives what was written meanwhile.
  std::string End();

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  int saved_ = -1;
};

}  // namespace zelk::run
