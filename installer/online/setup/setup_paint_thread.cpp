/*
 * Runs paint on a helper thread, then sleeps on wake_ for the period it returns, until paint
 * answers false or Stop sets stop_. running_ stays true from Start until Stop has joined the
 * thread, so Start does nothing in between.
 */
#include "installer/online/setup/setup_paint_thread.h"

namespace setup {

SetupPaintThread::~SetupPaintThread() { Stop(); }

void SetupPaintThread::Start(std::function<bool()> paint, std::function<std::chrono::milliseconds()> period) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_) return;
    running_ = true;
    stop_ = false;
  }
  if (thread_.joinable()) thread_.join();
  thread_ = std::thread([this, paint = std::move(paint), period = std::move(period)] {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      // The lock is released while paint and period run, so Stop can set stop_ without waiting on
      // a paint.
      lock.unlock();
      if (!paint()) break;
      const std::chrono::milliseconds pause = period();
      lock.lock();
      wake_.wait_for(lock, pause, [this] { return stop_; });
    }
  });
}

void SetupPaintThread::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    wake_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
}

bool SetupPaintThread::running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

}  // namespace setup
