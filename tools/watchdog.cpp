#include "tools/watchdog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace zelk::run {

// Returns once the thread runs: under Wine a process that ends while one of
// its threads is still starting crashes, and a sheet may end it (os.exit).
Watchdog::Watchdog(int seconds, std::function<std::string()> message) : message_(std::move(message)) {
  if (seconds <= 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  thread_ = std::thread([this, seconds] { Watch(seconds); });
  started_.wait(lock, [this] { return watching_; });
}

Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  stopped_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void Watchdog::Watch(int seconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  watching_ = true;
  started_.notify_one();
  if (stopped_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) return;
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", message_().c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace zelk::run
