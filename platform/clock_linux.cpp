#include "platform/clock.h"

#include <time.h>

namespace platform {
namespace {
std::uint64_t Millis(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}
}  // namespace

std::uint32_t GetTickCount() { return static_cast<std::uint32_t>(Millis(CLOCK_MONOTONIC)); }

std::uint64_t GetTickCount64() { return Millis(CLOCK_MONOTONIC); }

std::uint64_t SecondsSinceSystemStart() { return Millis(CLOCK_BOOTTIME) / 1000u; }

}  // namespace platform
