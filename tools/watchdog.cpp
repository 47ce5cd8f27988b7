#include "tools/watchdog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace zelk::run {

Watchdog::Watchdog(int seconds, std::function<std::string()> message) : message_(std::move(message)) {
  if (seconds > 0) thread_ = std::thread([this, seconds] { Watch(seconds); });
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
  if (stopped_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) return;
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", message_().c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace zelk::run
