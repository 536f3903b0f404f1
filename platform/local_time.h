// Local (wall-clock) time as the system prints it: statistics time stamps, profile dates and
// the times recorded in archives. Thread-safe.
#pragma once

#include <cstdint>

namespace platform {

struct LocalTime {
  int year = 1970;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The local time of a moment given in seconds since 1970-01-01 UTC.
LocalTime ToLocalTime(std::int64_t unix_seconds);

// The local time now.
LocalTime LocalTimeNow();

}  // namespace platform
