// SetupPaintThread: the setup window's repaint thread. It paints the window, then sleeps for a
// period that the window chooses after each paint (short while the installation animates,
// longer while the window waits), until it is stopped.
//
// Start and Stop are called by the window's thread; the paint and period functions run on the
// helper thread. The thread is always joined before the object goes away, so what it paints
// outlives it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace setup {

class SetupPaintThread {
 public:
  SetupPaintThread() = default;
  ~SetupPaintThread();
  SetupPaintThread(const SetupPaintThread&) = delete;
  SetupPaintThread& operator=(const SetupPaintThread&) = delete;

  // Calls paint, then waits period() (or until stopped), again and again, until paint answers
  // false or Stop is called. Does nothing while the thread runs.
  void Start(std::function<bool()> paint, std::function<std::chrono::milliseconds()> period);
  // Asks the thread to stop after the paint in progress and waits for it without limit.
  void Stop();
  bool running() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool running_ = false;
  std::thread thread_;
};

}  // namespace setup
