#include "ui/setup_window_speed_meter.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(SetupWindowSpeedMeter, CurrentSpeedOnceASecondAndTheAverageSinceTheStart) {
  struct Step {
    std::int64_t downloaded;
    std::uint64_t now_ms;
    std::int64_t current;
    std::int64_t average;
  };
  // Painted every 10 ms or so: the current speed changes only when a second has passed.
  const Step steps[] = {
      {0, 10'000, 0, 0},        // the start
      {400'000, 10'500, 0, 0},  // half a second: nothing computed yet
      {1'000'000, 11'000, 1'000'000, 1'000'000},
      {1'500'000, 11'900, 1'000'000, 1'000'000},
      {1'500'000, 12'000, 500'000, 750'000},
      {4'500'000, 14'000, 1'500'000, 1'125'000},  // two seconds since the last computation
      {100, 15'000, 0, 20},                       // started again from the beginning
  };
  SetupWindowSpeedMeter meter;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.now_ms);
    meter.Update(step.downloaded, step.now_ms);
    EXPECT_EQ(meter.current_speed(), step.current);
    EXPECT_EQ(meter.average_speed(), step.average);
  }
}

}  // namespace
}  // namespace ui
