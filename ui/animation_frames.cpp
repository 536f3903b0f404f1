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
  while (ready_[write_index_].load(std::memory_order_acquire)) {
    if (stop && stop()) return false;
    std::this_thread::sleep_for(kPollPeriod);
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
  ready_[read_index_].store(false, std::memory_order_release);
  read_index_ ^= 1;
  return true;
}

}  // namespace ui
