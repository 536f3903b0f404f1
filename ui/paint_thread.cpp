/*
 * Runs a painter callback on its own thread in a paint-then-pause loop. One mutex guards the stop
 * request and the finished flag, and one condition variable wakes both the pausing painter and any
 * waiter. The loop ends on a stop request or a false answer from paint, then marks itself
 * finished.
 */
#include "ui/paint_thread.h"

#include "platform/gui_window.h"

namespace ui {

PaintThread::~PaintThread() { Join(); }

void PaintThread::Join() {
  RequestStop();
  // On the GUI thread the wait keeps serving the painter's SendMessage calls.
  platform::JoinDispatching(thread_);
}

void PaintThread::Start(std::function<void()> paint, std::chrono::milliseconds period) {
  Start(
      [paint = std::move(paint)] {
        paint();
        return true;
      },
      [period] { return period; });
}

void PaintThread::Start(std::function<bool()> paint, std::function<std::chrono::milliseconds()> period) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second Start while running is ignored; finished_ is cleared under the lock before the
    // thread exists, so running() answers true at once.
    if (!finished_) return;
    stop_ = false;
    finished_ = false;
  }
  // A thread that already ended is joined before thread_ is reassigned.
  if (thread_.joinable()) thread_.join();
  thread_ = std::thread([this, paint = std::move(paint), period = std::move(period)] {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      // The lock is released around paint and period, so RequestStop and running() never wait for
      // a paint in progress.
      lock.unlock();
      if (!paint()) {
        lock.lock();
        break;
      }
      const std::chrono::milliseconds pause = period();
      lock.lock();
      changed_.wait_for(lock, pause, [this] { return stop_; });
    }
    finished_ = true;
    changed_.notify_all();
  });
}

void PaintThread::RequestStop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stop_ = true;
  changed_.notify_all();
}

bool PaintThread::WaitStopped(std::chrono::milliseconds timeout) {
  if (platform::IsGuiThread()) {
    // The painter may be inside a SendMessage to a window right now: keep serving it.
    return platform::WaitDispatching([this] { return !running(); }, static_cast<std::uint32_t>(timeout.count()));
  }
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return finished_; });
}

bool PaintThread::running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !finished_;
}

}  // namespace ui
