// The download speeds the setup window's download view shows: the current speed, computed
// once a second from the bytes that arrived since the last computation, and the average speed
// since the download started. Used by the window's painter (one thread at a time).
#pragma once

#include <cstdint>

namespace ui {

class SetupWindowSpeedMeter {
 public:
  // Feeds the bytes downloaded so far at now_ms (a monotonic millisecond clock). The first
  // call marks the start.
  void Update(std::int64_t downloaded, std::uint64_t now_ms);

  // Bytes per second; 0 until a second has passed.
  std::int64_t current_speed() const { return current_speed_; }
  std::int64_t average_speed() const { return average_speed_; }

 private:
  bool started_ = false;
  std::uint64_t start_ms_ = 0;
  std::uint64_t last_ms_ = 0;
  std::int64_t last_bytes_ = 0;
  std::int64_t current_speed_ = 0;
  std::int64_t average_speed_ = 0;
};

}  // namespace ui
