/*
 * Converts Unix seconds to local calendar fields with the reentrant localtime_r, returning the
 * default 1970-01-01 00:00:00 fields when conversion fails.
 */
#include <time.h>

#include "platform/local_time.h"

namespace platform {

LocalTime ToLocalTime(std::int64_t unix_seconds) {
  const time_t t = static_cast<time_t>(unix_seconds);
  struct tm tm {};
  if (::localtime_r(&t, &tm) == nullptr) return LocalTime{};
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

LocalTime LocalTimeNow() { return ToLocalTime(static_cast<std::int64_t>(::time(nullptr))); }

}  // namespace platform
