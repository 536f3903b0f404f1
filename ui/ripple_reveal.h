// The setup window's installation animation while the product's installer runs: a disc of the
// coloured background grows from the bottom centre as the installation advances, with soft
// grey rings rippling out over the white around it, and the product picture (its non-white
// pixels) stays on top until the disc reaches it.
//
// RippleReveal keeps what one frame needs from the next (the drawn radius, the rings, the
// per-pixel distances computed once, the background); it is used by one thread at a time (the
// window's render thread). The ring and ramp helpers are pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/draw_context.h"

namespace ui {

// A new ring starts when the newest is this old; a ring lives this long.
inline constexpr std::uint64_t kRippleRingPeriodMs = 700;
inline constexpr std::uint64_t kRippleRingLifeMs = 5000;
inline constexpr std::size_t kRippleRampSize = 1024;
// The grey the rings darken towards.
inline constexpr std::uint32_t kRippleGrey = 0xFF999999u;

// A ring as it stands at one moment.
struct RippleRing {
  double strength = 0;
  int radius = 0;
};

// The ring born age_ms ago (age below kRippleRingLifeMs): strength 0.05, fading linearly to 0
// over its last 2000 ms; radius ⌊age × 0.178⌋.
RippleRing RippleRingAt(std::uint64_t age_ms);

// Per channel a × f + b × (1 − f), each channel truncated to a byte; the alpha is opaque.
std::uint32_t MixPixel(std::uint32_t a, std::uint32_t b, double f);

// The colour of each distance from the centre for rings given oldest first: white beyond the
// oldest ring; walking from the oldest to the newest, each ring darkens the previous colour
// towards kRippleGrey by its strength and colours the distances between the previous ring's
// radius (0 before the first) and its own; the distances inside the newest ring take its
// colour as mix(colour, grey, 0.95).
using RippleRamp = std::array<std::uint32_t, kRippleRampSize>;
void BuildRippleRamp(const std::vector<RippleRing>& oldest_first, RippleRamp& ramp);

class RippleReveal {
 public:
  // A frame of width × height with the centre at (width / 2, height − 50). picture (may be
  // null) is drawn at (picture_x, picture_y); background (may be null: white) is what the disc
  // reveals, read from its top-left. Both are copied.
  RippleReveal(int width, int height, const platform::Bitmap* picture, int picture_x, int picture_y,
               const platform::Bitmap* background);

  // Renders the frame for the installation's progress (per mille) at now_ms (a monotonic
  // millisecond clock) into frame (width × height): the drawn radius grows one pixel towards
  // the progress's radius, the rings move on, then the ramp, the picture and the disc with its
  // anti-aliased edge are drawn.
  void Render(int progress_per_mille, std::uint64_t now_ms, platform::Bitmap& frame);

  // The radius the disc has reached (it starts at 0).
  int radius() const { return radius_; }
  // Starts the disc at radius (a window that shows the animation again continues from there).
  void SetRadius(int radius) { radius_ = radius; }
  // The distance from the centre to the farthest top corner (471 for the setup window) and to
  // the picture's top-left (365): the picture stays while the disc is smaller.
  int max_radius() const { return max_radius_; }
  int picture_radius() const { return picture_radius_; }
  const RippleRamp& ramp() const { return ramp_; }
  std::size_t ring_count() const { return ring_births_.size(); }

 private:
  void MoveRings(std::uint64_t now_ms);

  int width_;
  int height_;
  int max_radius_;
  int picture_radius_;
  int radius_ = 0;
  std::vector<double> distance_;    // per pixel, from the centre
  std::vector<std::int32_t> whole_;  // the same, truncated
  std::vector<std::uint32_t> background_;
  // The picture's non-white pixels: frame index and colour.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> picture_pixels_;
  std::deque<std::uint64_t> ring_births_;  // oldest first
  RippleRamp ramp_{};
};

}  // namespace ui
