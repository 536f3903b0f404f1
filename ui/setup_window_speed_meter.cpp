/*
 * Turns a running byte count and a millisecond clock into a current speed, recomputed at most once
 * a second, and an average since the first call.
 */
#include "ui/setup_window_speed_meter.h"

namespace ui {

void SetupWindowSpeedMeter::Update(std::int64_t downloaded, std::uint64_t now_ms) {
  if (!started_) {
    started_ = true;
    start_ms_ = last_ms_ = now_ms;
    last_bytes_ = downloaded;
    return;
  }
  const std::uint64_t elapsed = now_ms - last_ms_;
  // Calls within a second of the last computation change nothing.
  if (elapsed < 1000) return;
  // A download that starts again (a retry) counts from its new position.
  const std::int64_t arrived = downloaded >= last_bytes_ ? downloaded - last_bytes_ : 0;
  current_speed_ = static_cast<std::int64_t>(arrived * 1000 / static_cast<std::int64_t>(elapsed));
  last_ms_ = now_ms;
  last_bytes_ = downloaded;
  const std::uint64_t since_start = now_ms - start_ms_;
  // The average uses the total count, so after a restart it drops: 100 bytes over 5000 ms gives
  // 20.
  if (since_start >= 1000) average_speed_ = downloaded * 1000 / static_cast<std::int64_t>(since_start);
}

}  // namespace ui
