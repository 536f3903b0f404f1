#include "ui/animation_frames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ui {
namespace {

void FillWith(platform::Bitmap& frame, std::uint32_t value) {
  std::fill(frame.pixels(), frame.pixels() + frame.pixel_count(), value);
}

TEST(AnimationFrames, PainterTakesOnlyReadyFramesInTurn) {
  AnimationFrames frames(4, 3);
  platform::Bitmap shown(1, 1);
  EXPECT_FALSE(frames.Take(shown)) << "nothing rendered yet";
  platform::Bitmap frame(4, 3);
  FillWith(frame, 1);
  ASSERT_TRUE(frames.Publish(frame, nullptr));
  FillWith(frame, 2);
  ASSERT_TRUE(frames.Publish(frame, nullptr));
  // Both buffers are full: the third frame waits until stopped, and is not handed over.
  int asked = 0;
  FillWith(frame, 3);
  EXPECT_FALSE(frames.Publish(frame, [&asked] { return ++asked > 2; }));
  ASSERT_TRUE(frames.Take(shown));
  EXPECT_EQ(shown.width(), 4);
  EXPECT_EQ(shown.Pixel(3, 2), 1u);
  ASSERT_TRUE(frames.Take(shown));
  EXPECT_EQ(shown.Pixel(0, 0), 2u);
  EXPECT_FALSE(frames.Take(shown)) << "frame 3 was never handed over";
  EXPECT_EQ(shown.Pixel(0, 0), 2u);
  platform::Bitmap wrong(5, 3);
  EXPECT_FALSE(frames.Publish(wrong, nullptr));
}

// The render thread publishes numbered frames as fast as it may while the painter takes them at
// its own pace: the painter sees every number once, in order, and each frame whole.
TEST(AnimationFramesThreads, EveryFrameShownOnceInOrderAndNeverTorn) {
  constexpr int kFrames = 400;
  AnimationFrames frames(64, 48);
  std::atomic<bool> stop{false};
  std::thread render([&] {
    platform::Bitmap frame(64, 48);
    for (std::uint32_t n = 1; n <= kFrames; ++n) {
      FillWith(frame, n);
      if (!frames.Publish(frame, [&stop] { return stop.load(); })) return;
    }
  });
  platform::Bitmap shown(64, 48);
  std::uint32_t expected = 1;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (expected <= kFrames && std::chrono::steady_clock::now() < give_up) {
    if (!frames.Take(shown)) {
      std::this_thread::yield();
      continue;
    }
    const std::uint32_t first = shown.pixels()[0];
    ASSERT_EQ(first, expected) << "a frame skipped or shown twice";
    for (std::size_t i = 0; i < shown.pixel_count(); ++i) {
      ASSERT_EQ(shown.pixels()[i], first) << "frame " << first << " torn at pixel " << i;
    }
    ++expected;
  }
  stop.store(true);
  render.join();
  EXPECT_EQ(expected, static_cast<std::uint32_t>(kFrames + 1));
}

}  // namespace
}  // namespace ui
