// The value formats of the statistics documents: flags as texts, local time stamps, durations,
// speeds and the numeric form of the product version. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/local_time.h"

namespace telemetry {

// "true" or "false": statistics flags are JSON strings, not JSON booleans.
const char* FlagText(bool value);

// "%d-%02d-%02d_%02d:%02d:%02d", for example 2024-03-05_14:07:09.
std::string LocalTimeText(const platform::LocalTime& time);

// "%02d:%02d:%02d" of hours (not wrapped at 24), minutes and seconds; empty for a negative
// duration.
std::string DurationText(std::int32_t seconds);

// Speeds: "%.2fMB" above 1048576 bytes, "%.2fKB" above 1024, else "%dByte".
std::string SizeText(std::int32_t bytes);

// The leading decimal number of the version text (leading white space and a sign allowed); 0
// when the text does not start with a number or the number does not fit in 32 bits, with the
// conversion's complaint in *error when asked for.
std::int32_t VersionNumber(const std::string& version, std::string* error = nullptr);

// The profile's date form, year-month-day with the month's English short name: 2024-Mar-05.
std::string ProfileDateText(const platform::LocalTime& time);

}  // namespace telemetry
