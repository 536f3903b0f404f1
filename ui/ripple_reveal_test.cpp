#include "ui/ripple_reveal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace ui {
namespace {

constexpr std::uint32_t kBackground = 0xFF204060u;

std::uint32_t Grey(int level) { return 0xFF000000u | (level << 16) | (level << 8) | level; }

TEST(RippleReveal, RingsAreStrongUntilTheirLastTwoSecondsAndMoveOutAtAFixedPace) {
  struct Case {
    std::uint64_t age;
    double strength;
    int radius;
  } cases[] = {
      {0, 0.05, 0}, {1000, 0.05, 178}, {3000, 0.05, 534}, {3001, 0.049975, 534}, {4000, 0.025, 712}, {4999, 0.000025, 889},
  };
  for (const Case& c : cases) {
    const RippleRing ring = RippleRingAt(c.age);
    EXPECT_NEAR(ring.strength, c.strength, 1e-12) << "age " << c.age;
    EXPECT_EQ(ring.radius, c.radius) << "age " << c.age;
  }
}

TEST(RippleReveal, RampDarkensInwardsRingByRingAndStaysWhiteBeyondTheOldest) {
  RippleRamp ramp;
  // Oldest first: 255 → 249 (0.95 white) → 246 (0.975 of that) → 241 inside the newest.
  BuildRippleRamp({{0.05, 300}, {0.025, 100}}, ramp);
  struct Case {
    std::size_t distance;
    std::uint32_t pixel;
  } cases[] = {{0, Grey(241)}, {99, Grey(241)}, {100, Grey(246)}, {299, Grey(246)}, {300, Grey(255)}, {1023, Grey(255)}};
  for (const Case& c : cases) EXPECT_EQ(ramp[c.distance], c.pixel) << "distance " << c.distance;

  BuildRippleRamp({}, ramp);
  EXPECT_EQ(ramp[0], Grey(255)) << "no rings: all white";
}

TEST(RippleReveal, SetupWindowGeometryGivesTheKnownRadii) {
  const RippleReveal reveal(622, 405, nullptr, 156, 24, nullptr);
  EXPECT_EQ(reveal.max_radius(), 471);
  EXPECT_EQ(reveal.picture_radius(), 365);
}

// A 200 × 160 frame: centre (100, 110). After a frame at 0 ms and one at 1000 ms the rings are
// 1000 ms old (radius 178) and new (radius 0), so every distance up to 178 has the ramp's grey
// 244, and the disc's radius has grown from 59 to 61.
class RippleEdge : public ::testing::Test {
 protected:
  void SetUp() override {
    background_.emplace(200, 160);
    std::fill(background_->pixels(), background_->pixels() + background_->pixel_count(), kBackground);
    reveal_.emplace(200, 160, nullptr, 0, 0, &*background_);
    reveal_->SetRadius(59);
    reveal_->Render(1000, 0, frame_);
    reveal_->Render(1000, 1000, frame_);
  }
  std::optional<platform::Bitmap> background_;
  std::optional<RippleReveal> reveal_;
  platform::Bitmap frame_{200, 160};
};

TEST_F(RippleEdge, InsideIsBackgroundTheEdgeBlendsOutsideIsTheRamp) {
  ASSERT_EQ(reveal_->radius(), 61);
  ASSERT_EQ(reveal_->ramp()[100], Grey(244));
  auto blend = [](int x, int y) {
    const double distance = std::hypot(x - 100.0, y - 110.0);
    const double f = distance - std::floor(distance);
    std::uint32_t out = 0xFF000000u;
    for (int shift : {16, 8, 0}) {
      const int ramp = 244, back = (kBackground >> shift) & 0xFF;
      out |= static_cast<std::uint32_t>(static_cast<int>(ramp * f + back * (1 - f))) << shift;
    }
    return out;
  };
  struct Case {
    int x, y;
    std::uint32_t pixel;
  } cases[] = {
      {100, 110, kBackground},  // the centre
      {100, 51, kBackground},   // distance 59: inside the edge
      {160, 110, kBackground},  // exactly 60: on the edge with nothing of the ramp
      {160, 115, blend(160, 115)},  // 60.21: the edge
      {140, 65, blend(140, 65)},    // 60.21 up and right
      {161, 110, Grey(244)},    // 61: outside the disc
      {0, 0, Grey(244)},        // a corner, 148.7 away: inside the rings
  };
  for (const Case& c : cases) EXPECT_EQ(frame_.Pixel(c.x, c.y), c.pixel) << "(" << c.x << ", " << c.y << ")";
  EXPECT_NE(blend(160, 115), kBackground);
  EXPECT_NE(blend(160, 115), Grey(244));
}

TEST(RippleReveal, DiscGrowsOnePixelAFrameUpToTheProgressRadius) {
  RippleReveal reveal(200, 160, nullptr, 0, 0, nullptr);
  platform::Bitmap frame(200, 160);
  // No progress: the radius stops at 15.
  for (int i = 0; i < 20; ++i) reveal.Render(0, 0, frame);
  EXPECT_EQ(reveal.radius(), 15);
  // Half way: (148 − 15) × 500 / 1000 + 15 = 81, one pixel a frame.
  reveal.Render(500, 10, frame);
  EXPECT_EQ(reveal.radius(), 16);
  for (int i = 0; i < 100; ++i) reveal.Render(500, 10, frame);
  EXPECT_EQ(reveal.radius(), 81);
}

TEST(RippleReveal, ARingEveryPeriodEachLivingItsLife) {
  RippleReveal reveal(60, 60, nullptr, 0, 0, nullptr);
  platform::Bitmap frame(60, 60);
  struct Step {
    std::uint64_t now;
    std::size_t rings;
  } steps[] = {{0, 1}, {699, 1}, {700, 2}, {1000, 2}, {1400, 3}, {4999, 4}, {5000, 3}, {5699, 4}, {5700, 3}};
  for (const Step& step : steps) {
    reveal.Render(1000, step.now, frame);
    EXPECT_EQ(reveal.ring_count(), step.rings) << "at " << step.now;
  }
}

TEST(RippleReveal, PictureStaysOnTopOnlyUntilTheDiscReachesIt) {
  // A 40 × 1 picture at (60, 0) of a 100 × 80 frame (centre (50, 30)): red but for a white
  // first pixel; its top-left is 31.6 from the centre, its far end (99, 0) 57.4.
  platform::Bitmap picture(40, 1);
  for (int x = 0; x < 40; ++x) picture.SetPixel(x, 0, x == 0 ? 0xFFFFFFFFu : 0xFFFF0000u);
  RippleReveal reveal(100, 80, &picture, 60, 0, nullptr);
  ASSERT_EQ(reveal.picture_radius(), 31);
  platform::Bitmap frame(100, 80);
  reveal.Render(0, 0, frame);
  EXPECT_EQ(frame.Pixel(99, 0), 0xFFFF0000u);
  EXPECT_EQ(frame.Pixel(60, 0), reveal.ramp()[31]) << "white picture pixels let the ramp through";
  reveal.SetRadius(31);
  reveal.Render(1000, 0, frame);
  ASSERT_EQ(reveal.radius(), 32);
  EXPECT_EQ(frame.Pixel(99, 0), reveal.ramp()[57]) << "the disc has reached the picture: it is gone";
}

}  // namespace
}  // namespace ui
