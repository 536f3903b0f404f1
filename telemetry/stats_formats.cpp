#include "telemetry/stats_formats.h"

#include <cstdio>
#include <stdexcept>

namespace telemetry {

const char* FlagText(bool value) { return value ? "true" : "false"; }

std::string LocalTimeText(const platform::LocalTime& t) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%d-%02d-%02d_%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return buffer;
}

std::string DurationText(std::int32_t seconds) {
  if (seconds < 0) return {};
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
  return buffer;
}

std::string SizeText(std::int32_t bytes) {
  char buffer[64];
  if (bytes > 1048576) {
    std::snprintf(buffer, sizeof(buffer), "%.2fMB", bytes / 1048576.0);
  } else if (bytes > 1024) {
    std::snprintf(buffer, sizeof(buffer), "%.2fKB", bytes / 1024.0);
  } else {
    std::snprintf(buffer, sizeof(buffer), "%dByte", bytes);
  }
  return buffer;
}

std::int32_t VersionNumber(const std::string& version, std::string* error) {
  try {
    return static_cast<std::int32_t>(std::stoi(version));
  } catch (const std::exception& e) {
    if (error != nullptr) *error = e.what();
    return 0;
  }
}

std::string ProfileDateText(const platform::LocalTime& t) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int month = t.month >= 1 && t.month <= 12 ? t.month : 1;
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%04d-%s-%02d", t.year, kMonths[month - 1], t.day);
  return buffer;
}

}  // namespace telemetry
