/*
 * Names the shared-memory progress block, parses its "WORD:N" text, and holds at most one block
 * behind a mutex. A run's name is the product's MD5 name followed by 16 random hex digits. Create
 * or Open attach a block and Close releases it. Without a block, Read returns empty and Write does
 * nothing, so a poller need not check IsOpen first.
 */
#include "installer/online/setup/progress_channel.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/guid.h"
#include "platform/shared_memory.h"
#include "util/md5.h"

namespace setup {

std::string ProgressChannelName(const std::string& product_name) { return util::Md5Hex(product_name); }

std::string NewProgressChannelName(const std::string& product_name) {
  const platform::Guid random = platform::CreateGuid();
  // data1, data2 and the last two bytes of data4 are random; the version and variant bits are not.
  const std::uint64_t bits = (static_cast<std::uint64_t>(random.data1) << 32) |
                             (static_cast<std::uint64_t>(random.data2) << 16) |
                             (static_cast<std::uint64_t>(random.data4[6]) << 8) | random.data4[7];
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name = ProgressChannelName(product_name) + "-";
  // Emits the 64 bits high nibble first, shifting from 60 down to 0, which gives exactly 16
  // digits.
  for (int shift = 60; shift >= 0; shift -= 4) name.push_back(kHex[(bits >> shift) & 0xF]);
  return name;
}

std::optional<std::int32_t> ParseProgressText(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // Using <= lets an empty text, or one ending in ':', take one last pass over an empty piece,
  // which is then dropped. For example, "::pos::70::" yields "pos" and "70".
  while (start <= text.size()) {
    const std::size_t end = text.find(':', start);
    std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!piece.empty()) pieces.push_back(std::move(piece));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // "a:b:c" gives three pieces and "pos:" gives one, so both are refused.
  if (pieces.size() != 2) return std::nullopt;
  const std::string& number = pieces[1];
  std::size_t i = 0;
  while (i < number.size() && std::isspace(static_cast<unsigned char>(number[i]))) ++i;
  if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
  // strtoll returns 0 for text without digits, so a digit must follow the optional space and sign.
  // "pos:-" and "pos:abc" stop here.
  if (i >= number.size() || !std::isdigit(static_cast<unsigned char>(number[i]))) return std::nullopt;
  // strtoll saturates at the 64-bit limits; the 32-bit range is applied after it.
  const long long value = std::strtoll(number.c_str(), nullptr, 10);
  // For example, 99999999999 comes back as INT32_MAX instead of wrapping.
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

ProgressChannel::ProgressChannel() = default;
ProgressChannel::~ProgressChannel() = default;

bool ProgressChannel::Create(const std::string& name, int* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A held block is kept, never replaced, so a second Create or Open returns false.
  if (memory_) return false;
  memory_ = platform::SharedMemory::Create(name, error);
  return memory_ != nullptr;
}

bool ProgressChannel::Open(const std::string& name, int* error, bool* map_failed) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Cleared before the held-block check, so *map_failed is also false when that check refuses.
  if (map_failed != nullptr) *map_failed = false;
  if (memory_) return false;
  memory_ = platform::SharedMemory::Open(name, error, map_failed);
  return memory_ != nullptr;
}

void ProgressChannel::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  memory_.reset();
}

bool ProgressChannel::IsOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return memory_ != nullptr;
}

std::string ProgressChannel::Read() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return memory_ ? memory_->ReadText() : std::string();
}

void ProgressChannel::Write(std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (memory_) memory_->WriteText(text);
}

}  // namespace setup
