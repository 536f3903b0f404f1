// Globally unique identifiers, as CoCreateGuid makes them: 16 random bytes from the operating
// system with the version-4 and variant bits set. Any thread may call.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};
};

// A new random GUID. Never fails: should the kernel's random source be unavailable, the
// standard library's random device fills the bytes instead.
Guid CreateGuid();

}  // namespace platform
