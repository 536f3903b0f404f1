#include "tools/setup-download/deletion_signal.h"

namespace tools {

void DeletionSignal::Arm() {
  std::lock_guard<std::mutex> guard(lock_);
  seen_ = false;
}

void DeletionSignal::Notify() {
  // Notified under the lock: once the waiter holds the lock again, this thread has finished
  // with the condition variable, which the waiter may then destroy.
  std::lock_guard<std::mutex> guard(lock_);
  seen_ = true;
  ended_.notify_all();
}

bool DeletionSignal::WaitFor(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> wait(lock_);
  return ended_.wait_for(wait, limit, [this] { return seen_; });
}

}  // namespace tools
