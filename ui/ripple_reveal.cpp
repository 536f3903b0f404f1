/*
 * Builds the growing-disc animation from per-pixel data computed once: each pixel's distance to
 * the centre, the background it reveals and the picture's non-white pixels. Each Render moves the
 * rings on and turns them into a distance-to-colour ramp. It fills the frame from that ramp, lays
 * the picture over it while the disc is smaller, then paints the disc from the background with a
 * blended edge.
 */
#include "ui/ripple_reveal.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

constexpr std::uint32_t kWhitePixel = 0xFFFFFFFFu;
constexpr int kBottomBand = 50;
constexpr int kMinRadius = 15;

std::uint8_t Channel(std::uint32_t pixel, int shift) { return static_cast<std::uint8_t>((pixel >> shift) & 0xFF); }

}  // namespace

RippleRing RippleRingAt(std::uint64_t age_ms) {
  RippleRing ring;
  const double left = static_cast<double>(kRippleRingLifeMs) - static_cast<double>(age_ms);
  // Strength stays 0.05 until 2000 ms remain, then fades linearly with no jump at the switch. A
  // 3000 ms old ring has 2000 ms left and radius ⌊3000 × 0.178⌋ = 534.
  ring.strength = left < 2000 ? left * 0.000025 : 0.05;
  ring.radius = static_cast<int>(std::floor(static_cast<double>(age_ms) * 0.178));
  return ring;
}

std::uint32_t MixPixel(std::uint32_t a, std::uint32_t b, double f) {
  std::uint32_t out = 0xFF000000u;
  for (int shift : {16, 8, 0}) {
    const double value = Channel(a, shift) * f + Channel(b, shift) * (1.0 - f);
    out |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0))) << shift;
  }
  return out;
}

void BuildRippleRamp(const std::vector<RippleRing>& oldest_first, RippleRamp& ramp) {
  ramp.fill(kWhitePixel);
  std::uint32_t colour = kWhitePixel;
  int previous = 0;
  auto paint = [&ramp](int from, int to, std::uint32_t value) {
    // Clamping keeps radii past the ramp's end, and a ring smaller than the one before, inside the
    // array and in order.
    const int low = std::clamp(std::min(from, to), 0, static_cast<int>(kRippleRampSize));
    const int high = std::clamp(std::max(from, to), 0, static_cast<int>(kRippleRampSize));
    std::fill(ramp.begin() + low, ramp.begin() + high, value);
  };
  for (const RippleRing& ring : oldest_first) {
    // The colour carries forward, so each newer ring darkens further. At strength 0.05, white 255
    // becomes 255 × 0.95 + 153 × 0.05 = 249.9, truncated to 249.
    colour = MixPixel(colour, kRippleGrey, 1.0 - ring.strength);
    paint(previous, ring.radius, colour);
    previous = ring.radius;
  }
  if (!oldest_first.empty()) paint(0, oldest_first.back().radius, MixPixel(colour, kRippleGrey, 0.95));
}

RippleReveal::RippleReveal(int width, int height, const platform::Bitmap* picture, int picture_x, int picture_y,
                           const platform::Bitmap* background)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {
  const double centre_x = width_ / 2;
  const double centre_y = height_ - kBottomBand;
  max_radius_ = static_cast<int>(std::floor(std::sqrt(centre_x * centre_x + centre_y * centre_y)));
  picture_radius_ = static_cast<int>(
      std::floor(std::hypot(centre_x - static_cast<double>(picture_x), centre_y - static_cast<double>(picture_y))));
  const std::size_t count = static_cast<std::size_t>(width_) * height_;
  distance_.resize(count);
  whole_.resize(count);
  for (int row = 0; row < height_; ++row) {
    for (int column = 0; column < width_; ++column) {
      const std::size_t index = static_cast<std::size_t>(row) * width_ + column;
      distance_[index] = std::hypot(static_cast<double>(column) - centre_x, static_cast<double>(row) - centre_y);
      whole_[index] = static_cast<std::int32_t>(distance_[index]);
    }
  }
  background_.assign(count, kWhitePixel);
  if (background != nullptr) {
    for (int row = 0; row < std::min(height_, background->height()); ++row) {
      for (int column = 0; column < std::min(width_, background->width()); ++column) {
        background_[static_cast<std::size_t>(row) * width_ + column] =
            0xFF000000u | background->pixels()[static_cast<std::size_t>(row) * background->width() + column];
      }
    }
  }
  if (picture != nullptr) {
    for (int row = 0; row < picture->height(); ++row) {
      for (int column = 0; column < picture->width(); ++column) {
        const int x = picture_x + column;
        const int y = picture_y + row;
        if (x < 0 || y < 0 || x >= width_ || y >= height_) continue;
        const std::uint32_t pixel = picture->pixels()[static_cast<std::size_t>(row) * picture->width() + column];
        // Pure white pixels, whatever their alpha, are left out so the ramp shows through them.
        if ((pixel & 0x00FFFFFFu) == 0x00FFFFFFu) continue;
        picture_pixels_.emplace_back(static_cast<std::uint32_t>(y * width_ + x), 0xFF000000u | pixel);
      }
    }
  }
}

void RippleReveal::MoveRings(std::uint64_t now_ms) {
  while (!ring_births_.empty() && now_ms - ring_births_.front() >= kRippleRingLifeMs) ring_births_.pop_front();
  if (ring_births_.empty() || now_ms - ring_births_.back() >= kRippleRingPeriodMs) ring_births_.push_back(now_ms);
}

void RippleReveal::Render(int progress_per_mille, std::uint64_t now_ms, platform::Bitmap& frame) {
  if (frame.width() != width_ || frame.height() != height_) return;
  // With max 471, 500 ‰ gives 456 × 500 / 1000 + 15 = 243.
  const int target = (max_radius_ - kMinRadius) * progress_per_mille / 1000 + kMinRadius;
  // The radius grows at most one pixel per frame but drops straight to a smaller target.
  radius_ = std::min(radius_ + 1, target);

  MoveRings(now_ms);
  std::vector<RippleRing> rings;
  rings.reserve(ring_births_.size());
  for (std::uint64_t birth : ring_births_) rings.push_back(RippleRingAt(now_ms - birth));
  BuildRippleRamp(rings, ramp_);

  std::uint32_t* out = frame.pixels();
  const std::size_t count = whole_.size();
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = ramp_[static_cast<std::size_t>(std::min<std::int32_t>(whole_[i], kRippleRampSize - 1))];
  }
  if (radius_ < picture_radius_) {
    for (const auto& [index, pixel] : picture_pixels_) out[index] = pixel;
  }
  const int r = radius_;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t d = whole_[i];
    if (d >= r) continue;
    // The edge pixel blends by the fractional part of its distance: at distance 99.3 with r 100 it
    // takes 0.3 of the frame and 0.7 of the background.
    if (d + 1 == r) {
      out[i] = MixPixel(out[i], background_[i], distance_[i] - d);
    } else {
      out[i] = background_[i];
    }
  }
}

}  // namespace ui
