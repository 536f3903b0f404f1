#include "ui/animation_frames.h"

#include <algorithm>
#include <thread>

namespace ui {

AnimationFrames::AnimationFrames(int width, int height)
    : buffers_{platform::Bitmap(width, height), platform::Bitmap(width, height)} {}

bool AnimationFrames::Publish(const platform::Bitmap& frame, const std::function<bool()>& stop) {
  platform::Bitmap& buffer = buffers_[write_index_];
  if (frame.width() != buffer.width() || frame.height() != buffer.height()) return false;
  // The painter clears the flag after it has copied the buffer out (release), so once it reads
  // false (acquire) the buffer is ours to write.
  {
    std::unique_lock<std::mutex> lock(mutex_);
    while (ready_[write_index_].load(std::memory_order_acquire)) {
      if (stop && stop()) return false;
      // The download view takes no frames: the thread sleeps here until the working page wants
      // one, instead of waking every millisecond.
      shown_.wait_for(lock, kStopCheckPeriod);
    }
  }
  std::copy(frame.pixels(), frame.pixels() + frame.pixel_count(), buffer.pixels());
  ready_[write_index_].store(true, std::memory_order_release);
  write_index_ ^= 1;
  return true;
}

bool AnimationFrames::Take(platform::Bitmap& out) {
  if (!ready_[read_index_].load(std::memory_order_acquire)) return false;
  const platform::Bitmap& buffer = buffers_[read_index_];
  if (out.width() != buffer.width() || out.height() != buffer.height()) out.Resize(buffer.width(), buffer.height());
  std::copy(buffer.pixels(), buffer.pixels() + buffer.pixel_count(), out.pixels());
  {
    // Under the lock, so a Publish about to wait cannot miss the wake-up.
    std::lock_guard<std::mutex> lock(mutex_);
    ready_[read_index_].store(false, std::memory_order_release);
  }
  shown_.notify_one();
  read_index_ ^= 1;
  return true;
}

}  // namespace ui
