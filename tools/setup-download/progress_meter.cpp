/*
 * Builds setup-download's terminal progress line. Sample keeps (seconds, bytes) pairs from about
 * the last three seconds. Speed divides the bytes gained between the oldest and newest pair by the
 * time between them. Line puts together the percent, an optional bar, the speed, the amounts and
 * the time left, then cuts the result to one less than the terminal's width.
 */
#include "tools/setup-download/progress_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tools {
namespace {

constexpr double kWindowSeconds = 3.0;

std::string FormatDuration(double seconds) {
  // Rounds up to whole seconds: 1.2 shows as "0:02", and 3725 shows as "1:02:05".
  const auto total = static_cast<long long>(std::ceil(seconds));
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof(text), "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof(text), "%lld:%02lld", total / 60, total % 60);
  }
  return text;
}

}  // namespace

// Decimal thresholds, and %.0f rounds, so 1500 becomes "2 kB" and 999 stays "999 B".
std::string FormatBytes(double bytes) {
  char text[32];
  if (bytes >= 1e9) {
    std::snprintf(text, sizeof(text), "%.2f GB", bytes / 1e9);
  } else if (bytes >= 1e6) {
    std::snprintf(text, sizeof(text), "%.1f MB", bytes / 1e6);
  } else if (bytes >= 1e3) {
    std::snprintf(text, sizeof(text), "%.0f kB", bytes / 1e3);
  } else {
    std::snprintf(text, sizeof(text), "%.0f B", bytes);
  }
  return text;
}

void ProgressMeter::Sample(double seconds, std::uint64_t bytes) {
  samples_.emplace_back(seconds, bytes);
  while (samples_.size() > 2 && samples_.front().first < seconds - kWindowSeconds) samples_.pop_front();
}

double ProgressMeter::Speed() const {
  if (samples_.size() < 2) return 0;
  const auto& [first_time, first_bytes] = samples_.front();
  const auto& [last_time, last_bytes] = samples_.back();
  // Returns 0 when no time has passed or the bytes went backwards; without this check, the
  // unsigned difference would wrap.
  if (last_time <= first_time || last_bytes < first_bytes) return 0;
  return static_cast<double>(last_bytes - first_bytes) / (last_time - first_time);
}

std::string ProgressMeter::Line(std::uint64_t bytes, std::uint64_t size, double seconds, int columns) const {
  std::string line;
  // A size of 0 means no block has arrived yet, so there is nothing to take a percent of.
  if (size == 0) {
    line = "checking mirrors... " + FormatDuration(seconds);
  } else {
    // Clamped so that the fraction never exceeds 1 and the bar never overfills.
    bytes = std::min(bytes, size);
    const double fraction = static_cast<double>(bytes) / static_cast<double>(size);
    const double speed = Speed();
    char percent[8];
    std::snprintf(percent, sizeof(percent), "%3d%%", static_cast<int>(fraction * 100.0));
    std::string tail = "  " + FormatBytes(speed) + "/s  " + FormatBytes(static_cast<double>(bytes)) + " of " +
                       FormatBytes(static_cast<double>(size));
    // A full count shows "verifying" instead of a time left. With a speed of 0, no time left is
    // shown.
    if (bytes == size) {
      tail += "  verifying";
    } else if (speed > 0) {
      tail += "  " + FormatDuration(static_cast<double>(size - bytes) / speed) + " left";
    }
    // The bar takes whatever the numbers leave, within reason.
    const int room = columns - 1 - static_cast<int>(std::string(percent).size() + tail.size()) - 3;
    const int width = std::clamp(room, 0, 40);
    std::string bar;
    // A bar narrower than 5 is dropped rather than drawn. At width 29 and 25%, 7 cells are filled.
    if (width >= 5) {
      const int filled = static_cast<int>(fraction * width);
      bar = " [" + std::string(static_cast<std::size_t>(filled), '#') +
            std::string(static_cast<std::size_t>(width - filled), '.') + "]";
    }
    line = percent + bar + tail;
  }
  // One column is left free. A width of 0 or less gives an empty line.
  const auto limit = static_cast<std::size_t>(std::max(columns - 1, 0));
  if (line.size() > limit) line.resize(limit);
  return line;
}

}  // namespace tools
