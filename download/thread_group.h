// The threads of one downloader: started detached, each with a number, so the owner can wait
// for any of them with a time limit and a thread that outlives the wait stays safe (it holds
// its downloader by shared ownership, and the group's bookkeeping is shared with it too).
//
// Any thread may start, wait and count.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace download {

class ThreadGroup {
 public:
  ThreadGroup();
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;

  // Runs body on a new thread; its number (never 0), or 0 when no thread could be started.
  // body is destroyed before the thread counts as ended, so whatever it holds is released
  // by then.
  std::uint32_t Start(std::function<void()> body);

  // True when the thread has ended (or was never started), false after timeout_ms.
  bool WaitFor(std::uint32_t number, std::uint32_t timeout_ms);

  std::size_t ActiveCount() const;

  // Whether the calling thread is one of this group's.
  bool IsCurrentThreadInGroup() const;

 private:
  struct State {
    mutable std::mutex lock;
    std::condition_variable ended;
    std::set<std::uint32_t> active;
    std::uint32_t next = 1;
  };
  std::shared_ptr<State> state_;
};

}  // namespace download
