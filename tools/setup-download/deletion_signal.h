// DeletionSignal: one thread tells another that something has ended (the background deletion of
// the downloader), and the waiter may destroy the signal as soon as its wait returns (the
// process ends next). The notice is therefore given while the signal's lock is held: the waiter
// cannot return before the notifier is done with the condition variable.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tools {

class DeletionSignal {
 public:
  // Forgets an earlier notice (before a new wait).
  void Arm();
  // From any thread.
  void Notify();
  // True when notified within the limit.
  bool WaitFor(std::chrono::milliseconds limit);

 private:
  std::mutex lock_;
  std::condition_variable ended_;
  bool seen_ = false;  // guarded by lock_
};

}  // namespace tools
