// The hand-over of animation frames from the setup window's render thread to its painter: two
// buffers that take turns, each with a ready flag. The render thread fills the buffer whose turn
// it is once the painter has shown it, marks it ready and moves to the other; the painter takes
// the buffer whose turn it is only when it is ready, marks it shown and moves on. So every frame
// is shown once, in order, and never while it is being written.
//
// Publish is called by one thread (the render thread), Take by one other (the painter); they
// share the ready flags, and the lock and condition with which Take wakes a waiting Publish.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/draw_context.h"

namespace ui {

class AnimationFrames {
 public:
  // How often a waiting Publish asks its stop function (a shown buffer wakes it at once).
  static constexpr std::chrono::milliseconds kPollPeriod{1};
  static constexpr std::chrono::milliseconds kStopCheckPeriod{50};

  AnimationFrames(int width, int height);
  AnimationFrames(const AnimationFrames&) = delete;
  AnimationFrames& operator=(const AnimationFrames&) = delete;

  // Render thread: sleeps until the buffer whose turn it is has been shown (asking stop every
  // kStopCheckPeriod meanwhile), copies frame into it (frame has the buffers' size; a frame of another size is
  // refused), marks it ready and moves to the other buffer. False, with nothing handed over,
  // when stop answers true before the buffer is free or the size does not match.
  bool Publish(const platform::Bitmap& frame, const std::function<bool()>& stop);

  // Painter: when the buffer whose turn it is is ready, copies it into out (resized to the
  // buffers' size), marks it shown and moves to the other buffer; true then. False (out
  // unchanged) when no new frame is ready.
  bool Take(platform::Bitmap& out);

 private:
  std::array<platform::Bitmap, 2> buffers_;
  std::array<std::atomic<bool>, 2> ready_{};
  int write_index_ = 0;  // the render thread's
  int read_index_ = 0;   // the painter's
  std::mutex mutex_;
  std::condition_variable shown_;
};

}  // namespace ui
