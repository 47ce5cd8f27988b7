#pragma once
// A folder of a test's own in the system's temporary folder, removed with
// it, so that tests, and runs of the suite beside each other, never share a
// file.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

namespace zelk::testing {

class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "zelk-test") {
    const auto base = std::filesystem::temp_directory_path();
    std::random_device random;
    do dir_ = base / (prefix + "-" + std::to_string(random()));
    while (!std::filesystem::create_directory(dir_));
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // A path in the folder; nothing is made there.
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // The path of a file written with `text`.
  std::string Write(const std::string& name, const std::string& text) const {
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace zelk::testing
