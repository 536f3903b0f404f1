// MD5 (RFC 1321) digests and their text form: 16 bytes as 32 upper-case hex digits, byte 0
// first. Used by the descriptor checks, the progress channel name and random ids.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace util {

using Md5Digest = std::array<std::uint8_t, 16>;

// Streaming digest: Update any number of times, then Final once. Not thread-safe.
class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  void Update(const void* data, std::size_t size);
  Md5Digest Final();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// "%02X" sixteen times.
std::string DigestToHex(const Md5Digest& digest);

// The text form of the MD5 of a buffer.
std::string Md5Hex(const void* data, std::size_t size);
std::string Md5Hex(const std::string& data);

}  // namespace util
