/*
 * Runs detached threads tracked by number in a State shared by the group and every thread it
 * starts, so a thread that finishes after the group is gone still has its lock and set. Start
 * registers the number, the thread erases it at its end and notifies ended, and WaitFor waits on
 * that.
 */
#include "download/thread_group.h"

#include <chrono>
#include <thread>

namespace download {
namespace {

// Each group thread stores its State's address here; IsCurrentThreadInGroup compares against it.
thread_local const void* t_group = nullptr;

}  // namespace

ThreadGroup::ThreadGroup() : state_(std::make_shared<State>()) {}

std::uint32_t ThreadGroup::Start(std::function<void()> body) {
  std::uint32_t number;
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    number = state_->next++;
    // Skips 0 after wraparound, since 0 is Start's failure value.
    if (state_->next == 0) state_->next = 1;
    // Registered before the thread exists, so WaitFor never sees an unstarted thread as ended.
    state_->active.insert(number);
  }
  try {
    std::thread([state = state_, number, body = std::move(body)]() mutable {
      t_group = state.get();
      body();
      body = nullptr;
      {
        std::lock_guard<std::mutex> guard(state->lock);
        state->active.erase(number);
      }
      state->ended.notify_all();
    }).detach();
  } catch (...) {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->active.erase(number);
    return 0;
  }
  return number;
}

bool ThreadGroup::WaitFor(std::uint32_t number, std::uint32_t timeout_ms) {
  std::unique_lock<std::mutex> guard(state_->lock);
  // The predicate holds for any number not in the set, so 0 or an ended thread returns true at
  // once.
  return state_->ended.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                                [&] { return !state_->active.contains(number); });
}

std::size_t ThreadGroup::ActiveCount() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->active.size();
}

bool ThreadGroup::IsCurrentThreadInGroup() const { return t_group == state_.get(); }

}  // namespace download
