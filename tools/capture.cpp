/*
 * Points the standard output descriptor at a temporary file and later gives back what landed
 * there. Begin keeps a duplicate of the descriptor in saved_ before replacing it; End restores
 * from that duplicate, reads the file by its path and deletes it. A non-null file_ marks a capture
 * under way, so End without one returns an empty string.
 */
#include "tools/capture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#if defined(_WIN32)
#include <io.h>
#define ZELK_DUP _dup
#define ZELK_DUP2 _dup2
#define ZELK_CLOSE _close
#define ZELK_FILENO _fileno
#else
#include <unistd.h>
#define ZELK_DUP dup
#define ZELK_DUP2 dup2
#define ZELK_CLOSE close
#define ZELK_FILENO fileno
#endif

namespace zelk::run {
namespace {

std::string TemporaryPath() {
  std::random_device seed;
  std::mt19937 random(seed() ^ static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::error_code error;
  std::filesystem::path dir = std::filesystem::temp_directory_path(error);
  if (error) dir = ".";
  return (dir / ("zelk-run-" + std::to_string(random()) + ".out")).string();
}

}  // namespace

bool OutputCapture::Begin() {
  path_ = TemporaryPath();
  file_ = std::fopen(path_.c_str(), "w+b");
  if (file_ == nullptr) return false;
  // Text still buffered from before the capture would otherwise end up in the file.
  std::fflush(stdout);
  saved_ = ZELK_DUP(ZELK_FILENO(stdout));
  if (saved_ < 0 || ZELK_DUP2(ZELK_FILENO(file_), ZELK_FILENO(stdout)) < 0) {
    if (saved_ >= 0) ZELK_CLOSE(saved_);
    std::fclose(file_);
    std::remove(path_.c_str());
    file_ = nullptr;
    return false;
  }
  return true;
}

std::string OutputCapture::End() {
  if (file_ == nullptr) return {};
  // The flush comes before the descriptor is put back, or the buffered tail of the captured text
  // would go to the real output.
  std::fflush(stdout);
  ZELK_DUP2(saved_, ZELK_FILENO(stdout));
  ZELK_CLOSE(saved_);
  std::fclose(file_);
  file_ = nullptr;
  std::ifstream in(path_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  in.close();
  std::remove(path_.c_str());
  std::string out = text.str();
#if defined(_WIN32)
  // Standard output is a text stream there: its line ends are "\r\n".
  std::string plain;
  // A lone '\r' stays: "a\r\nb\rc" becomes "a\nb\rc".
  for (std::size_t i = 0; i < out.size(); ++i)
    if (!(out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n')) plain += out[i];
  out = plain;
#endif
  return out;
}

}  // namespace zelk::run
