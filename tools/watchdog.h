#pragma once
// Ends a run that takes too long: Lua code that loops forever cannot be
// interrupted from outside the extension, so the whole process ends.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace zelk::run {

class Watchdog {
 public:
  // After `seconds` (0: never) writes what `message` gives then, and a line
  // end, to standard error and ends the process with status 1, unless
  // destroyed before. `message` runs on the watchdog's own thread.
  Watchdog(int seconds, std::function<std::string()> message);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  void Watch(int seconds);

  std::function<std::string()> message_;
  std::mutex mutex_;
  std::condition_variable started_;
  std::condition_variable stopped_;
  bool watching_ = false;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace zelk::run
