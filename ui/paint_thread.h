// PaintThread: a helper thread that repaints a window until it is asked to stop: at a fixed
// period, as the skinned boxes repaint themselves every 30 ms, or at a period the window
// chooses after each paint, as the setup window does (short while it animates, longer while it
// waits).
//
// Start, RequestStop and WaitStopped are called by the owning dialog's thread. The thread is
// always joined before the object goes away, so the painting it calls never outlives its
// window object, even when a bounded wait for it ran out. On the GUI thread, WaitStopped and
// Join keep dispatching while they wait, so a painter that sends messages to a window (as the
// setup's painter feeds the diagnostics window) can always finish its paint.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace ui {

class PaintThread {
 public:
  PaintThread() = default;
  ~PaintThread();
  PaintThread(const PaintThread&) = delete;
  PaintThread& operator=(const PaintThread&) = delete;

  // Calls paint every period until stopped (the first call right away).
  void Start(std::function<void()> paint, std::chrono::milliseconds period);
  // Calls paint, then waits period() (or until stopped), again and again, until paint answers
  // false or the thread is stopped. Does nothing while the thread runs.
  void Start(std::function<bool()> paint, std::function<std::chrono::milliseconds()> period);
  // Asks the thread to stop after the paint in progress.
  void RequestStop();
  // Waits up to timeout for the thread to end; true when it has.
  bool WaitStopped(std::chrono::milliseconds timeout);
  // Stops the thread and waits for it without limit.
  void Join();
  bool running() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  bool finished_ = true;
  std::thread thread_;
};

}  // namespace ui
