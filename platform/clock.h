// Monotonic tick counts, as the system measures durations and time-outs.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds of a monotonic clock, wrapping at 2^32 like GetTickCount.
std::uint32_t GetTickCount();

// The same clock without wrapping.
std::uint64_t GetTickCount64();

// Whole seconds since the system started (suspend time included); the statistics' time base.
std::uint64_t SecondsSinceSystemStart();

}  // namespace platform
