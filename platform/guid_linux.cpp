/*
 * Fills 16 bytes from getrandom, topping up from std::random_device if the kernel stops supplying
 * them. It then sets the variant bits on byte 8 and copies the bytes into the Guid fields in
 * native byte order. The version nibble is applied to data3 afterwards.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/guid.h"

namespace platform {
namespace {

void FillRandom(std::uint8_t* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::getrandom(bytes + done, size - done, 0);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      break;
    }
  }
  if (done == size) return;
  std::random_device device;
  for (; done < size; ++done) bytes[done] = static_cast<std::uint8_t>(device());
}

}  // namespace

Guid CreateGuid() {
  std::uint8_t bytes[16];
  FillRandom(bytes, sizeof(bytes));
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  Guid guid;
  std::memcpy(&guid.data1, bytes, 4);
  std::memcpy(&guid.data2, bytes + 4, 2);
  std::memcpy(&guid.data3, bytes + 6, 2);
  std::memcpy(guid.data4.data(), bytes + 8, 8);
  // Version 4: the top nibble of data3 as the GUID prints.
  guid.data3 = static_cast<std::uint16_t>((guid.data3 & 0x0FFF) | 0x4000);
  return guid;
}

}  // namespace platform
